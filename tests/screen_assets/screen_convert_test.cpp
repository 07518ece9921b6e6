// The converter turns good sources into the exact bytes and stops on a broken
// source with its file and line. Each case breaks a small valid set of four
// sources in one place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One row of text: the cells padded with spaces to 80, between bars.
std::string row(const std::string& cells) {
  std::size_t count = 0;  // UTF-8 code points
  for (char c : cells) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return "|" + cells + std::string(80 - count, ' ') + "|";
}

// One colour line: the letters padded with spaces (the default) to 80.
std::string colours(const std::string& letters) {
  return ":" + letters + std::string(80 - letters.size(), ' ') + ":";
}

const char* const kDrawing =
    "\u00EC\u2591\u2592\u2593\u2500\u2588\u2584\u258C\u2590\u2580\u00B7\u25A0";

using Lines = std::vector<std::string>;

Lines legend() {
  return {"colour k 0x00", "colour c 0x03", "colour m 0x05", "colour g 0x07",
          "colour d 0x08", "colour C 0x0B", "colour R 0x0C", "colour M 0x0D",
          "colour Y 0x0E", "colour W 0x0F", "colour p 0x58", "colour P 0x5D",
          "colour b 0x6E", "colour s 0x78", "colour S 0x7F", "default W"};
}

// A minimal set of sources that keeps every rule: row 0 of the menu uses
// each drawing character and each colour once.
std::map<std::string, Lines> validSources() {
  std::map<std::string, Lines> files;
  Lines menu = legend();
  menu.push_back(row(std::string(kDrawing) + "ABCDEFGHIJKLMNO"));
  menu.push_back(colours("            kcmgdCRMYWpPbsS"));
  menu.push_back("blank 15");
  const std::string labels[] = {" MORVANTE \u00ECNFORMAT\u00ECON ", "     HQ AND S\u00ECTES     ",
                                "      FRONTL\u00ECNES      ", "         QU\u00ECT         "};
  for (const auto& label : labels) {
    menu.push_back(row(std::string(28, ' ') + label));
    menu.push_back(colours(std::string(28, ' ') + std::string(22, 'm')));
  }
  menu.push_back("blank 5");
  files["menu.txt"] = menu;

  Lines page1 = legend();
  page1.insert(page1.end(), {"blank 66", row("last row of page 1"), "blank 33"});
  files["page1.txt"] = page1;

  Lines page2 = legend();
  page2.insert(page2.end(), {"blank 62", row("last row of page 2"), "blank 37"});
  files["page2.txt"] = page2;

  Lines page3 = legend();
  page3.insert(page3.end(), {"blank 29", row("last row of page 3"), "default d", "blank 4",
                             "row 34", row("    QBR"), colours("    kkk"), "blank 65"});
  files["page3.txt"] = page3;
  return files;
}

struct Result {
  int status;
  std::string messages;
  bool outputWritten;
  std::string output;
};

class Converter : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "screen_convert_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Result run(const std::map<std::string, Lines>& files) {
    for (const auto& [name, lines] : files) {
      std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
      for (const auto& line : lines) out << line << '\n';
    }
    const std::string output = path("out.cpp");
    fs::remove(output);
    const std::string command = std::string("\"") + MORVANTE_SCREEN_CONVERT + "\"" + " --menu " +
                                path("menu.txt") + " --page1 " + path("page1.txt") + " --page2 " +
                                path("page2.txt") + " --page3 " + path("page3.txt") + " --output " +
                                output + " 2> " + path("messages.txt");
    const int status = std::system(command.c_str());
    Result result{status, read(path("messages.txt")), fs::exists(output), ""};
    if (result.outputWritten) result.output = read(output);
    return result;
  }

  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// The bytes of one generated array.
std::vector<int> arrayBytes(const std::string& source, const std::string& name) {
  const auto start = source.find(name + "[");
  const auto end = source.find("};", start);
  std::vector<int> bytes;
  if (start == std::string::npos || end == std::string::npos) return bytes;
  const std::string body = source.substr(start, end - start);
  const std::regex hexByte("0x([0-9a-fA-F]{2})");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), hexByte);
       it != std::sregex_iterator(); ++it) {
    bytes.push_back(std::stoi((*it)[1].str(), nullptr, 16));
  }
  return bytes;
}

TEST_F(Converter, WritesTheExactBytesOfValidSources) {
  const Result result = run(validSources());
  ASSERT_EQ(result.status, 0) << result.messages;
  ASSERT_TRUE(result.outputWritten);

  const auto menu = arrayBytes(result.output, "kMenuScreen");
  ASSERT_EQ(menu.size(), 4000u);
  const int codes[] = {0x8D, 0xB0, 0xB1, 0xB2, 0xC4, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFA, 0xFE};
  const int attrs[] = {0x00, 0x03, 0x05, 0x07, 0x08, 0x0B, 0x0C, 0x0D,
                       0x0E, 0x0F, 0x58, 0x5D, 0x6E, 0x78, 0x7F};
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(menu[2 * c], codes[c]) << "cell " << c;
    EXPECT_EQ(menu[2 * c + 1], 0x0F) << "cell " << c;
  }
  for (int c = 0; c < 15; ++c) {
    EXPECT_EQ(menu[2 * (12 + c)], 'A' + c) << "cell " << 12 + c;
    EXPECT_EQ(menu[2 * (12 + c) + 1], attrs[c]) << "cell " << 12 + c;
  }
  EXPECT_EQ(menu[16 * 160 + 2 * 38], 0x8D);  // the I of INFORMATION
  EXPECT_EQ(menu[16 * 160 + 2 * 38 + 1], 0x05);
  EXPECT_EQ(menu[24 * 160 + 2 * 79 + 1], 0x0F);

  const auto page3 = arrayBytes(result.output, "kInfoPage3");
  ASSERT_EQ(page3.size(), 16000u);
  EXPECT_EQ(page3[29 * 160], 'l');
  EXPECT_EQ(page3[29 * 160 + 1], 0x0F);
  EXPECT_EQ(page3[34 * 160 + 2 * 4], 'Q');
  EXPECT_EQ(page3[34 * 160 + 2 * 4 + 1], 0x00);
  EXPECT_EQ(page3[99 * 160 + 1], 0x08);
  EXPECT_EQ(arrayBytes(result.output, "kInfoPage1").size(), 16000u);
  EXPECT_EQ(arrayBytes(result.output, "kInfoPage2").size(), 16000u);
}

// 1-based number of the first line of a file that starts with the text.
int lineOf(const Lines& lines, const std::string& start) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(start)) return static_cast<int>(i) + 1;
  }
  ADD_FAILURE() << "no line starts with " << start;
  return 0;
}

struct BrokenCase {
  const char* what;
  const char* file;  // the file that the message names
  // Breaks the sources; returns the line the message must name (0: none).
  std::function<int(std::map<std::string, Lines>&)> breakIt;
  const char* message;
};

void replaceLine(Lines& lines, int line, const std::string& text) {
  if (line >= 1 && line <= static_cast<int>(lines.size())) lines[line - 1] = text;
}

const BrokenCase kBrokenCases[] = {
    {"empty page", "page3.txt",
     [](auto& f) {
       f["page3.txt"].clear();
       return 1;  // an empty file still has a line 1
     },
     "the image ends after 0 rows"},
    {"attribute outside the set", "page1.txt",
     [](auto& f) {
       const int line = lineOf(f["page1.txt"], "colour W");
       replaceLine(f["page1.txt"], line, "colour W 0x1F");
       return line;
     },
     "attribute 0x1F is not allowed"},
    {"blink bit", "page2.txt",
     [](auto& f) {
       const int line = lineOf(f["page2.txt"], "colour W");
       replaceLine(f["page2.txt"], line, "colour W 0x8F");
       return line;
     },
     "attribute 0x8F is not allowed"},
    {"character outside the font's set", "page2.txt",
     [](auto& f) {
       const int line = lineOf(f["page2.txt"], "|last row");
       replaceLine(f["page2.txt"], line, row("caf\u00E9"));
       return line;
     },
     "column 3: character U+00E9"},
    {"control code", "page1.txt",
     [](auto& f) {
       const int line = lineOf(f["page1.txt"], "|last row");
       replaceLine(f["page1.txt"], line, row("tab\there"));
       return line;
     },
     "column 3: character U+0009"},
    {"row of 79 cells", "page1.txt",
     [](auto& f) {
       const int line = lineOf(f["page1.txt"], "|last row");
       replaceLine(f["page1.txt"], line, "|" + std::string(79, 'x') + "|");
       return line;
     },
     "79 cells"},
    {"colour letter missing from the legend", "menu.txt",
     [](auto& f) {
       const int line = lineOf(f["menu.txt"], ":");
       replaceLine(f["menu.txt"], line, colours("     z"));
       return line;
     },
     "column 5: colour letter 'z' is not in the legend"},
    {"colour line away from its row", "menu.txt",
     [](auto& f) {
       auto& menu = f["menu.txt"];
       const int line = lineOf(menu, "blank 15");
       menu.insert(menu.begin() + line, colours("m"));
       return line + 1;
     },
     "right after the row"},
    {"label with a plain I", "menu.txt",
     [](auto& f) {
       const int line = lineOf(f["menu.txt"], "|" + std::string(28, ' ') + "         QU");
       replaceLine(f["menu.txt"], line, row(std::string(28, ' ') + "         QUIT"));
       return line;
     },
     "row 19, column 39: columns 28-49 must hold the menu label"},
    {"label letters in another colour", "menu.txt",
     [](auto& f) {
       const int line = lineOf(f["menu.txt"], "|" + std::string(28, ' ') + "     HQ");
       replaceLine(f["menu.txt"], line + 1, colours(std::string(33, ' ') + "M"));
       return line;
     },
     "row 17, column 33: label letters have attribute 0x05, not 0x0D"},
    {"blank inside a label on another background", "menu.txt",
     [](auto& f) {
       const int line = lineOf(f["menu.txt"], "|" + std::string(28, ' ') + "      FRONTL");
       replaceLine(f["menu.txt"], line + 1, colours(std::string(28, ' ') + "p"));
       return line;
     },
     "row 18, column 28: blanks in a label"},
    {"text below the menu's content", "menu.txt",
     [](auto& f) {
       auto& menu = f["menu.txt"];
       const int line = lineOf(menu, "blank 5");
       replaceLine(menu, line, "blank 2");
       menu.insert(menu.begin() + line, {row("  x"), "blank 2"});
       return line + 1;
     },
     "row 22, column 2: rows 20-24 of the menu hold only spaces on black"},
    {"menu's bottom row in grey", "menu.txt",
     [](auto& f) {
       auto& menu = f["menu.txt"];
       const int line = lineOf(menu, "blank 5");
       replaceLine(menu, line, "blank 4");
       menu.insert(menu.begin() + line, {"default g", "blank 1"});
       return line + 2;
     },
     "row 24, column 0: the menu's bottom row is spaces with attribute 0x0F, not 0x07"},
    {"page whose last content row is blank", "page1.txt",
     [](auto& f) {
       const int line = lineOf(f["page1.txt"], "|last row");
       replaceLine(f["page1.txt"], line, row(""));
       return line;
     },
     "row 66, the page's last content row, must show something"},
    {"text below a page's content", "page2.txt",
     [](auto& f) {
       auto& page = f["page2.txt"];
       const int line = lineOf(page, "blank 37");
       replaceLine(page, line, row("hidden?"));
       page.insert(page.begin() + line, "blank 36");
       return line;
     },
     "row 63, column 0: rows 63-99 hold only spaces with attribute 0x0F"},
    {"hidden letters that show", "page3.txt",
     [](auto& f) {
       const int line = lineOf(f["page3.txt"], "|    QBR");
       replaceLine(f["page3.txt"], line + 1, colours("    WWW"));
       return line;
     },
     "row 34, column 4: this row holds only three letters with attribute 0x00"},
    {"two hidden letters", "page3.txt",
     [](auto& f) {
       const int line = lineOf(f["page3.txt"], "|    QBR");
       replaceLine(f["page3.txt"], line, row("    QB"));
       replaceLine(f["page3.txt"], line + 1, colours("    kk"));
       return line;
     },
     "row 34, this row holds three hidden letters, not 2"},
    {"page one row short", "page1.txt",
     [](auto& f) {
       auto& page = f["page1.txt"];
       replaceLine(page, lineOf(page, "blank 33"), "blank 32");
       return static_cast<int>(page.size());
     },
     "the image ends after 99 rows; it needs 100"},
    {"page one row long", "page3.txt",
     [](auto& f) {
       auto& page = f["page3.txt"];
       const int line = lineOf(page, "blank 65");
       replaceLine(page, line, "blank 66");
       return line;
     },
     "row 100 is past the end: the image has 100 rows"},
    {"row marker in the wrong place", "page3.txt",
     [](auto& f) {
       auto& page = f["page3.txt"];
       const int line = lineOf(page, "row 34");
       replaceLine(page, line, "row 33");
       return line;
     },
     "the marker says row 33, but the next row is row 34"},
    {"unknown line", "page2.txt",
     [](auto& f) {
       auto& page = f["page2.txt"];
       const int line = lineOf(page, "blank 62");
       page.insert(page.begin() + line - 1, "colour-me-pink");
       return line;
     },
     "unknown line 'colour-me-pink'"},
    {"attribute that no image uses", "",
     [](auto& f) {
       replaceLine(f["menu.txt"], lineOf(f["menu.txt"], ":"),
                   colours("            kcmgdCRMYWpP sS"));
       return 0;
     },
     "no image uses attribute 0x6E"},
    {"drawing character that no image uses", "",
     [](auto& f) {
       replaceLine(f["menu.txt"], lineOf(f["menu.txt"], "|"),
                   row("\u00EC\u2591\u2592\u2593\u2500\u2588\u2584\u258C\u2590\u2580\u00B7 "
                       "ABCDEFGHIJKLMNO"));
       return 0;
     },
     "no image uses the character \u25A0 (0xFE)"},
};

TEST_F(Converter, StopsOnABrokenSourceNamingItsFileAndLine) {
  for (const auto& c : kBrokenCases) {
    SCOPED_TRACE(c.what);
    auto files = validSources();
    const int line = c.breakIt(files);
    const Result result = run(files);
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(result.outputWritten);
    // The message stands on the line that names the file and line.
    std::string message = result.messages;
    if (line > 0) {
      const std::string where = std::string("/") + c.file + ":" + std::to_string(line) + ": ";
      const auto at = result.messages.find(where);
      ASSERT_NE(at, std::string::npos) << "no message for " << where << "\ngot:\n"
                                       << result.messages;
      message = result.messages.substr(at, result.messages.find('\n', at) - at);
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot:\n"
                                                          << result.messages;
  }
}

TEST_F(Converter, ReportsAMissingSource) {
  auto files = validSources();
  files.erase("page2.txt");
  const Result result = run(files);
  EXPECT_NE(result.status, 0);
  EXPECT_FALSE(result.outputWritten);
  EXPECT_NE(result.messages.find("page2.txt:0: cannot open the file"), std::string::npos)
      << result.messages;
}

}  // namespace
