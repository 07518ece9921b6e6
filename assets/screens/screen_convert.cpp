// morvante_screen_convert: turns the four screen image sources (the menu
// screen and the three info pages) into a C++ file that holds their exact
// bytes, after checking every rule that the menu and the page viewer rely on.
// A source that breaks a rule stops the build with its file and line.
//
//   morvante_screen_convert --menu menu.txt --page1 page1.txt --page2 page2.txt
//                           --page3 page3.txt --output screen_images.cpp
//
// The source format is described in README.md beside this file. Rows and
// columns in messages are counted from 0, as in the images themselves.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kColumns = 80;

// The attribute bytes (foreground + 16 x background) that the images use:
// backgrounds 0, 5, 6 and 7 only, never bit 7 (blink).
constexpr std::array<std::uint8_t, 15> kAttributes = {
    0x00, 0x03, 0x05, 0x07, 0x08, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x58, 0x5D, 0x6E, 0x78, 0x7F};

// The characters besides printable ASCII that the images may use, as the
// sources write them (Unicode) and as the font numbers them (code page 437).
struct DrawingCharacter {
  char32_t unicode;
  std::uint8_t code;
  const char* utf8;
};
constexpr std::array<DrawingCharacter, 12> kDrawingCharacters = {{
    {0x00EC, 0x8D, "\u00EC"},  // small i with grave accent, used for I in labels
    {0x2591, 0xB0, "\u2591"},  // light shade
    {0x2592, 0xB1, "\u2592"},  // medium shade
    {0x2593, 0xB2, "\u2593"},  // dark shade
    {0x2500, 0xC4, "\u2500"},  // horizontal line
    {0x2588, 0xDB, "\u2588"},  // full block
    {0x2584, 0xDC, "\u2584"},  // lower half block
    {0x258C, 0xDD, "\u258C"},  // left half block
    {0x2590, 0xDE, "\u2590"},  // right half block
    {0x2580, 0xDF, "\u2580"},  // upper half block
    {0x00B7, 0xFA, "\u00B7"},  // middle dot
    {0x25A0, 0xFE, "\u25A0"},  // small square
}};

// The menu labels as the menu writes them: 22 cells each at columns 28-49
// of rows 16-19, byte 0x8D where the letter I stands.
constexpr int kLabelRow = 16;
constexpr int kLabelColumn = 28;
constexpr int kLabelWidth = 22;
constexpr std::array<std::string_view, 4> kMenuLabels = {
    " MORVANTE \x8DNFORMAT\x8DON ", "     HQ AND S\x8DTES     ", "      FRONTL\x8DNES      ",
    "         QU\x8DT         "};
constexpr std::uint8_t kLabelAttribute = 0x05;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0;
};
using Row = std::array<Cell, kColumns>;

// What one image is and the rules that bind it.
struct ImageKind {
  std::string option;     // command-line option naming its source
  std::string arrayName;  // the generated array
  std::string sizeName;   // the constant giving its size
  int rows;
  bool menu;
  int lastContentRow;      // pages: rows after it are blank
  std::uint8_t blankAttr;  // pages: attribute of the blank rows
  int initialsRow;         // page 3: the row holding three hidden letters, else -1
};

const std::array<ImageKind, 4> kKinds = {{
    {"menu", "kMenuScreen", "kMenuScreenBytes", 25, true, 19, 0x0F, -1},
    {"page1", "kInfoPage1", "kInfoPageBytes", 100, false, 66, 0x0F, -1},
    {"page2", "kInfoPage2", "kInfoPageBytes", 100, false, 62, 0x0F, -1},
    {"page3", "kInfoPage3", "kInfoPageBytes", 100, false, 29, 0x08, 34},
}};

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// A cell code as a reader sees it in a source.
std::string shown(std::uint8_t code) {
  for (const auto& d : kDrawingCharacters) {
    if (d.code == code) return d.utf8;
  }
  if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  return hex(code);
}

std::string shownText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text += shown(static_cast<std::uint8_t>(c));
  return text;
}

bool allowedAttribute(std::uint8_t attr) {
  return std::find(kAttributes.begin(), kAttributes.end(), attr) != kAttributes.end();
}

// Whether a cell shows anything: a glyph in a colour that differs from its
// background, or a background other than black.
bool visible(const Cell& cell) {
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  return bg != 0 || (cell.ch != ' ' && fg != bg);
}

class Diagnostics {
public:
  void at(const std::string& path, int line, const std::string& message) {
    std::cerr << path << ':' << line << ": " << message << '\n';
    ++count_;
  }
  void general(const std::string& message) {
    std::cerr << "morvante_screen_convert: " << message << '\n';
    ++count_;
  }
  int count() const { return count_; }

private:
  int count_ = 0;
};

// Decodes UTF-8; nullopt when the bytes are not well-formed.
std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + extra >= bytes.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

std::optional<std::uint8_t> codeOf(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  for (const auto& d : kDrawingCharacters) {
    if (d.unicode == cp) return d.code;
  }
  return std::nullopt;
}

std::string codePointName(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

std::string allowedCharacterList() {
  std::string list = "printable ASCII and";
  for (const auto& d : kDrawingCharacters) list += std::string(" ") + d.utf8;
  return list;
}

struct Image {
  std::string path;
  std::vector<Row> rows;
  std::vector<int> lines;  // the source line of each row
  bool parsed = false;     // true when the source read without errors
};

// Reads one source. See README.md for the format.
class SourceReader {
public:
  SourceReader(const std::string& path, const ImageKind& kind, Diagnostics& diag)
      : kind_(kind), diag_(diag) {
    image_.path = path;
  }

  Image read() {
    std::ifstream in(image_.path, std::ios::binary);
    if (!in) {
      diag_.at(image_.path, 0, "cannot open the file");
      return std::move(image_);
    }
    const int before = diag_.count();
    std::string text;
    bool afterTextRow = false;
    while (std::getline(in, text)) {
      ++line_;
      if (line_ == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      const std::string_view view = text;
      const bool textRow = view.starts_with('|');
      if (textRow) {
        readTextRow(view);
      } else if (view.starts_with(':')) {
        if (afterTextRow) {
          readColourRow(view);
        } else {
          error("a colour line must come right after the row of text that it colours");
        }
      } else if (view.starts_with('#')) {
        // comment
      } else if (view.find_first_not_of(" \t") != std::string_view::npos) {
        readDirective(view);
      }
      afterTextRow = textRow;
    }
    line_ = std::max(line_, 1);  // an empty source still has a line 1
    if (static_cast<int>(image_.rows.size()) < kind_.rows) {
      error("the image ends after " + std::to_string(image_.rows.size()) + " rows; it needs " +
            std::to_string(kind_.rows));
    }
    image_.parsed = diag_.count() == before;
    return std::move(image_);
  }

private:
  void error(const std::string& message) { diag_.at(image_.path, line_, message); }

  // Adds one row; false (and one message) when the image is already full.
  bool addRow(const Row& row) {
    if (static_cast<int>(image_.rows.size()) >= kind_.rows) {
      if (!overflowReported_) {
        error("row " + std::to_string(image_.rows.size()) + " is past the end: the image has " +
              std::to_string(kind_.rows) + " rows");
        overflowReported_ = true;
      }
      return false;
    }
    image_.rows.push_back(row);
    image_.lines.push_back(line_);
    return true;
  }

  // Cuts "<open>content<close>" out of a line whose first character is open;
  // nullopt (and a message) when the closing mark is missing or followed by text.
  std::optional<std::string_view> between(std::string_view line, char mark, const char* what) {
    const auto close = line.rfind(mark);
    if (close == 0) {
      error(std::string(what) + " must end with '" + mark + "' after its 80 cells");
      return std::nullopt;
    }
    if (line.find_first_not_of(" \t", close + 1) != std::string_view::npos) {
      error(std::string("text after the closing '") + mark + "' of " + what);
      return std::nullopt;
    }
    return line.substr(1, close - 1);
  }

  void readTextRow(std::string_view line) {
    Row row{};
    bool good = true;
    if (!defaultAttr_) {
      error("a row of text before any 'default' line");
      good = false;
    }
    const auto content = between(line, '|', "a row of text");
    std::optional<std::u32string> cells;
    if (content) {
      cells = decodeUtf8(*content);
      if (!cells) error("the row is not valid UTF-8");
    }
    if (!cells) {
      good = false;
    } else if (cells->size() != kColumns) {
      error("the row has " + std::to_string(cells->size()) + " cells between the bars; it needs " +
            std::to_string(kColumns));
      good = false;
    } else {
      for (int c = 0; c < kColumns; ++c) {
        const char32_t cp = (*cells)[c];
        const auto code = codeOf(cp);
        if (!code) {
          std::string name = codePointName(cp);
          if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
            name += " (" + encodeUtf8(cp) + ")";
          }
          error("column " + std::to_string(c) + ": character " + name +
                " is not allowed; the screens use " + allowedCharacterList());
          good = false;
          break;
        }
        row[c] = {*code, defaultAttr_.value_or(0)};
      }
    }
    // A broken row still counts, so that later rows keep their numbers.
    addRow(row);
    lastRowGood_ = good;
  }

  static std::string encodeUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
  }

  void readColourRow(std::string_view line) {
    const auto content = between(line, ':', "a colour line");
    if (!content) return;
    if (content->size() != kColumns) {
      error("the colour line has " + std::to_string(content->size()) +
            " letters between the colons; it needs " + std::to_string(kColumns) +
            " (a space keeps the default colour)");
      return;
    }
    Row* row = nullptr;
    if (lastRowGood_ && !image_.rows.empty() && image_.lines.back() == line_ - 1) {
      row = &image_.rows.back();
    }
    for (int c = 0; c < kColumns; ++c) {
      const char letter = (*content)[c];
      if (letter == ' ') continue;
      const auto attr = legendAttr(letter);
      if (!attr) {
        const auto byte = static_cast<unsigned char>(letter);
        error("column " + std::to_string(c) + ": colour letter " +
              (byte >= 0x21 && byte < 0x7F ? "'" + std::string(1, letter) + "'" : hex(byte)) +
              " is not in the legend");
        return;
      }
      if (row) (*row)[c].attr = *attr;
    }
  }

  std::optional<std::uint8_t> legendAttr(char letter) const {
    const auto byte = static_cast<unsigned char>(letter);
    if (byte >= legend_.size()) return std::nullopt;
    return legend_[byte];
  }

  void readDirective(std::string_view line) {
    std::istringstream words{std::string(line)};
    std::string keyword;
    words >> keyword;
    if (keyword == "colour") {
      std::string letter, value;
      words >> letter >> value;
      readColour(letter, value);
    } else if (keyword == "default") {
      std::string letter;
      words >> letter;
      if (letter.size() != 1 || !legendAttr(letter[0])) {
        error("'default' needs a colour letter from the legend, not '" + letter + "'");
        return;
      }
      defaultAttr_ = legendAttr(letter[0]);
    } else if (keyword == "blank") {
      int count = 0;
      if (!(words >> count) || count < 1) {
        error("'blank' needs a number of rows of 1 or more");
        return;
      }
      if (!defaultAttr_) {
        error("a 'blank' line before any 'default' line");
        return;
      }
      Row row{};
      for (auto& cell : row) cell = {' ', *defaultAttr_};
      for (int k = 0; k < count; ++k) {
        if (!addRow(row)) break;
      }
    } else if (keyword == "row") {
      int number = -1;
      if (!(words >> number) || number < 0) {
        error("'row' needs the number of the row that follows");
        return;
      }
      if (number != static_cast<int>(image_.rows.size())) {
        error("the marker says row " + std::to_string(number) + ", but the next row is row " +
              std::to_string(image_.rows.size()));
      }
    } else {
      error("unknown line '" + keyword +
            "': expected a row of text ('|'), a colour line (':'), a comment ('#') or one of "
            "'colour', 'default', 'blank', 'row'");
    }
  }

  void readColour(const std::string& letter, const std::string& value) {
    if (letter.size() != 1 || !std::isalnum(static_cast<unsigned char>(letter[0]))) {
      error("a colour letter is one letter or digit, not '" + letter + "'");
      return;
    }
    const bool hexForm = value.size() >= 3 && value.size() <= 4 && value.starts_with("0x") &&
                         value.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    if (!hexForm) {
      error("colour '" + letter + "' needs an attribute byte written as 0xNN, not '" + value + "'");
      return;
    }
    const auto attr = static_cast<std::uint8_t>(std::stoul(value.substr(2), nullptr, 16));
    if (attr & 0x80) {
      error("attribute " + hex(attr) + " is not allowed: the screens never set bit 7 (blink)");
    } else if (!allowedAttribute(attr)) {
      error("attribute " + hex(attr) + " is not allowed");
    }
    const auto index = static_cast<unsigned char>(letter[0]);
    if (legend_[index]) {
      error("colour letter '" + letter + "' is already in the legend");
      return;
    }
    // Kept even when refused, so that the rows using it raise no further
    // messages; the refusal alone stops the build.
    legend_[index] = attr;
  }

  const ImageKind& kind_;
  Diagnostics& diag_;
  Image image_;
  int line_ = 0;
  std::array<std::optional<std::uint8_t>, 128> legend_{};
  std::optional<std::uint8_t> defaultAttr_;
  bool lastRowGood_ = false;
  bool overflowReported_ = false;
};

// Checks the rules of one image that read without errors.
class ImageChecker {
public:
  ImageChecker(const Image& image, const ImageKind& kind, Diagnostics& diag)
      : image_(image), kind_(kind), diag_(diag) {}

  void check() {
    if (kind_.menu) {
      checkLabels();
      checkMenuBottom();
    } else {
      checkPageExtent();
    }
  }

private:
  void error(int row, const std::string& message) {
    diag_.at(image_.path, image_.lines[row], "row " + std::to_string(row) + ", " + message);
  }

  void checkLabels() {
    for (int entry = 0; entry < static_cast<int>(kMenuLabels.size()); ++entry) {
      const int r = kLabelRow + entry;
      const auto& label = kMenuLabels[entry];
      const Row& row = image_.rows[r];
      for (int k = 0; k < kLabelWidth; ++k) {
        const Cell& cell = row[kLabelColumn + k];
        const auto want = static_cast<std::uint8_t>(label[k]);
        const int c = kLabelColumn + k;
        if (cell.ch != want) {
          error(r, "column " + std::to_string(c) + ": columns " + std::to_string(kLabelColumn) +
                       "-" + std::to_string(kLabelColumn + kLabelWidth - 1) +
                       " must hold the menu label \"" + shownText(label) + "\" (" + shown(want) +
                       " here, not " + shown(cell.ch) + ")");
          break;
        }
        if (want != ' ' && cell.attr != kLabelAttribute) {
          error(r, "column " + std::to_string(c) + ": label letters have attribute " +
                       hex(kLabelAttribute) + ", not " + hex(cell.attr));
          break;
        }
        if (want == ' ' && cell.attr != 0x05 && cell.attr != 0x07 && cell.attr != 0x0F) {
          error(r, "column " + std::to_string(c) +
                       ": blanks in a label have attribute 0x05, 0x07 or 0x0F, not " +
                       hex(cell.attr));
          break;
        }
      }
    }
  }

  void checkMenuBottom() {
    const int last = kind_.rows - 1;
    for (int r = kind_.lastContentRow + 1; r <= last; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const Cell& cell = image_.rows[r][c];
        if (cell.ch != ' ' || (cell.attr & 0x70) != 0) {
          error(r, "column " + std::to_string(c) + ": rows " +
                       std::to_string(kind_.lastContentRow + 1) + "-" + std::to_string(last) +
                       " of the menu hold only spaces on black");
          break;
        }
        if (r == last && cell.attr != 0x0F) {
          error(r, "column " + std::to_string(c) + ": the menu's bottom row is spaces with " +
                       "attribute 0x0F, not " + hex(cell.attr));
          break;
        }
      }
    }
  }

  void checkPageExtent() {
    const int last = kind_.lastContentRow;
    const auto& lastRow = image_.rows[last];
    if (std::none_of(lastRow.begin(), lastRow.end(), visible)) {
      error(last, "the page's last content row, must show something");
    }
    for (int r = last + 1; r < kind_.rows; ++r) {
      if (r == kind_.initialsRow) {
        checkInitials(r);
        continue;
      }
      for (int c = 0; c < kColumns; ++c) {
        const Cell& cell = image_.rows[r][c];
        if (cell.ch != ' ' || cell.attr != kind_.blankAttr) {
          error(r, "column " + std::to_string(c) + ": rows " + std::to_string(last + 1) + "-" +
                       std::to_string(kind_.rows - 1) + " hold only spaces with attribute " +
                       hex(kind_.blankAttr) + ", not " + shown(cell.ch) + " with " +
                       hex(cell.attr));
          break;
        }
      }
    }
  }

  // The hidden row: three letters black on black, the rest blank.
  void checkInitials(int r) {
    int letters = 0;
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = image_.rows[r][c];
      if (cell.ch == ' ') {
        if (cell.attr != kind_.blankAttr) {
          error(r, "column " + std::to_string(c) + ": blanks here have attribute " +
                       hex(kind_.blankAttr) + ", not " + hex(cell.attr));
          return;
        }
        continue;
      }
      const bool letter = (cell.ch >= 'A' && cell.ch <= 'Z') || (cell.ch >= 'a' && cell.ch <= 'z');
      if (!letter || cell.attr != 0x00) {
        error(r, "column " + std::to_string(c) +
                     ": this row holds only three letters with attribute 0x00 (black on black), "
                     "not " +
                     shown(cell.ch) + " with " + hex(cell.attr));
        return;
      }
      ++letters;
    }
    if (letters != 3) {
      error(r, "this row holds three hidden letters, not " + std::to_string(letters));
    }
  }

  const Image& image_;
  const ImageKind& kind_;
  Diagnostics& diag_;
};

// Across the four images every allowed attribute and drawing character is used.
void checkCoverage(const std::vector<Image>& images, Diagnostics& diag) {
  std::array<bool, 256> attrUsed{};
  std::array<bool, 256> charUsed{};
  for (const auto& image : images) {
    for (const auto& row : image.rows) {
      for (const auto& cell : row) {
        attrUsed[cell.attr] = true;
        charUsed[cell.ch] = true;
      }
    }
  }
  for (auto attr : kAttributes) {
    if (!attrUsed[attr]) diag.general("no image uses attribute " + hex(attr) + "; each is used");
  }
  for (const auto& d : kDrawingCharacters) {
    if (!charUsed[d.code]) {
      diag.general(std::string("no image uses the character ") + d.utf8 + " (" + hex(d.code) +
                   "); each is used");
    }
  }
}

std::string generate(const std::vector<Image>& images) {
  std::ostringstream out;
  out << "// Generated by morvante_screen_convert from the screen image sources. Do not edit:\n"
         "// edit the sources in assets/screens and rebuild.\n"
         "#include \"assets/screens/screen_images.h\"\n\nnamespace mv::assets {\n";
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto& kind = kKinds[i];
    out << "\nconst std::uint8_t " << kind.arrayName << '[' << kind.sizeName << "] = {\n";
    for (std::size_t r = 0; r < images[i].rows.size(); ++r) {
      out << "    // row " << r << '\n';
      const Row& row = images[i].rows[r];
      for (int c = 0; c < kColumns; ++c) {
        out << (c % 8 == 0 ? "    " : " ");
        char text[16];
        std::snprintf(text, sizeof text, "0x%02x, 0x%02x,", row[c].ch, row[c].attr);
        out << text;
        if (c % 8 == 7) out << '\n';
      }
    }
    out << "};\n";
  }
  out << "\n}  // namespace mv::assets\n";
  return out.str();
}

// Written beside the output and renamed, so that a failed run never leaves
// a partial file for the build to pick up.
bool writeFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  std::error_code ec;
  if (!out.fail()) std::filesystem::rename(temporary, path, ec);
  if (out.fail() || ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Turns the screen image sources into a C++ file holding their bytes."};
  std::array<std::string, 4> paths;
  std::string output;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    app.add_option("--" + kKinds[i].option, paths[i], "source of " + kKinds[i].arrayName)
        ->required();
  }
  app.add_option("--output", output, "the C++ file to write")->required();
  CLI11_PARSE(app, argc, argv);

  Diagnostics diag;
  std::vector<Image> images;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    images.push_back(SourceReader(paths[i], kKinds[i], diag).read());
    if (images.back().parsed) ImageChecker(images.back(), kKinds[i], diag).check();
  }
  if (diag.count() == 0) checkCoverage(images, diag);
  if (diag.count() > 0) {
    std::cerr << "morvante_screen_convert: " << diag.count()
              << (diag.count() == 1 ? " error" : " errors") << "; nothing written\n";
    return 1;
  }
  if (!writeFile(output, generate(images))) {
    std::cerr << "morvante_screen_convert: cannot write " << output << '\n';
    return 1;
  }
  return 0;
}
