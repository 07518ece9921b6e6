#include "ym3812/ym3812.h"

#include <algorithm>

#include "ym3812/tables.h"

namespace ym3812 {

namespace {

constexpr int kNoOperator = -1;

// Operator offset (the low five bits of a per-operator register number) to
// operator index 2 * voice + (0 modulator, 1 carrier), or kNoOperator for the
// offsets that address nothing.
constexpr std::array<int, 32> kSlotToOperator = [] {
  std::array<int, 32> map{};
  for (unsigned slot = 0; slot < 32; ++slot) {
    const unsigned group = slot >> 3, pos = slot & 7;
    map[slot] = (group < 3 && pos < 6) ? int(2 * (group * 3 + pos % 3) + pos / 3) : kNoOperator;
  }
  return map;
}();

constexpr unsigned operatorSlot(unsigned op) {
  const unsigned ch = op / 2;
  return (ch / 3) * 8 + ch % 3 + 3 * (op & 1);
}

// Rhythm-mode operators.
constexpr unsigned kBassModulator = 12, kBassCarrier = 13, kHiHat = 14, kSnare = 15, kTom = 16,
                   kCymbal = 17;

// Tremolo: a triangle over 210 steps of 64 samples (3.7 Hz), rising 0..104
// and falling 105..1.
constexpr unsigned kTremoloSteps = 210;

inline std::int32_t operatorOutput(const std::uint16_t* wave, unsigned phase, unsigned att8,
                                   const std::int16_t* linear) {
  return linear[wave[phase & 1023] + att8];
}

}  // namespace

Chip::Chip() { reset(); }

void Chip::reset() {
  regs_.clear();
  ops_ = {};
  feedback_ = {};
  timer1_ = {};
  timer2_ = {};
  counter_ = 0;
  noise_ = 1;
  csmRelease_ = false;
  keysWritten_ = false;
  for (unsigned op = 0; op < ops_.size(); ++op) updateOperator(op);
}

// --- envelope ---------------------------------------------------------------

bool Chip::Operator::envelopeStatic() const {
  switch (stage) {
    case Stage::Attack:
      return rateAttack == 0;
    case Stage::Decay:
      return rateDecay == 0 && env < sustainLevel;
    case Stage::Sustain:
      return egt || rateRelease == 0 || env >= 511;
    case Stage::Release:
      return rateRelease == 0 || env >= 511;
  }
  return true;
}

unsigned Chip::Operator::currentRate() const {
  switch (stage) {
    case Stage::Attack:
      return rateAttack;
    case Stage::Decay:
      return rateDecay;
    default:
      return rateRelease;
  }
}

void Chip::Operator::stepEnvelope(std::uint64_t counter) {
  switch (stage) {
    case Stage::Attack:
      if (const unsigned inc = tables::envelopeIncrement(rateAttack, counter)) {
        // Attack approaches 0 exponentially: each step removes 1/8 of the
        // remaining attenuation per unit of increment.
        env += (~env * int(inc)) >> 3;
        if (env <= 0) {
          env = 0;
          stage = env >= sustainLevel ? Stage::Sustain : Stage::Decay;
        }
      }
      return;
    case Stage::Decay:
      if (env >= sustainLevel) {
        stage = Stage::Sustain;
        return;
      }
      env = std::min(511, env + int(tables::envelopeIncrement(rateDecay, counter)));
      if (env >= sustainLevel) stage = Stage::Sustain;
      return;
    case Stage::Sustain:
      if (egt) return;  // sustained envelope: held until key-off
      [[fallthrough]];  // percussive envelope: falls on at the release rate
    case Stage::Release:
      env = std::min(511, env + int(tables::envelopeIncrement(rateRelease, counter)));
      return;
  }
}

void Chip::Operator::keyOn(std::uint8_t source) {
  if (key == 0) {
    phase = 0;
    stage = Stage::Attack;
    if (rateAttack >= 60) {  // the fastest attack rates jump to full level
      env = 0;
      stage = sustainLevel == 0 ? Stage::Sustain : Stage::Decay;
    }
  }
  key |= source;
}

void Chip::Operator::keyOff(std::uint8_t source) {
  if (key == 0) return;
  key &= std::uint8_t(~source);
  if (key == 0) stage = Stage::Release;
}

// --- register writes ----------------------------------------------------------

void Chip::updateOperator(unsigned op) {
  Operator& o = ops_[op];
  const unsigned slot = operatorSlot(op), ch = op / 2;
  const unsigned fnum = regs_.fnum(ch), block = regs_.block(ch);
  o.am = regs_.am(slot);
  o.vib = regs_.vib(slot);
  o.egt = regs_.egt(slot);
  o.multTimes2 = tables::kMultTimes2[regs_.mult(slot)];
  o.phaseInc = ((fnum << block) >> 1) * o.multTimes2;
  o.levelBase =
      std::uint16_t(regs_.tl(slot) * 4 + tables::kslAttenuation(regs_.ksl(slot), block, fnum));
  const unsigned sl = regs_.sl(slot);
  o.sustainLevel = std::uint16_t((sl == 15 ? 31 : sl) << 4);
  // Key-scale rate: block and one F-number bit (bit 9, or bit 8 with NTS)
  // raise all rates; without KSR only the top two bits of that count.
  const unsigned noteBit = regs_.nts() ? (fnum >> 8) & 1 : (fnum >> 9) & 1;
  const unsigned rof = (block * 2 + noteBit) >> (regs_.ksr(slot) ? 0 : 2);
  auto rate = [rof](unsigned r) { return std::uint8_t(r == 0 ? 0 : std::min(63u, r * 4 + rof)); };
  o.rateAttack = rate(regs_.ar(slot));
  o.rateDecay = rate(regs_.dr(slot));
  o.rateRelease = rate(regs_.rr(slot));
  o.wave = tables::get().wave[regs_.wse() ? regs_.ws(slot) : 0].data();
}

void Chip::updateVoice(unsigned ch) {
  updateOperator(2 * ch);
  updateOperator(2 * ch + 1);
}

void Chip::writeRhythm(std::uint8_t value) {
  regs_.set(0xBD, value);
  keysWritten_ = true;
}

// The key bits as the chip sees them: once per sample, so a key-off and a
// key-on written within one sample leave the note sounding as it was.
void Chip::sampleKeys() {
  keysWritten_ = false;
  for (unsigned ch = 0; ch < 9; ++ch) {
    const bool on = regs_.kon(ch);
    for (unsigned op = 2 * ch; op < 2 * ch + 2; ++op)
      on ? ops_[op].keyOn(kKeyVoice) : ops_[op].keyOff(kKeyVoice);
  }
  const std::uint8_t keys = regs_.rhy() ? regs_.rhythmKeys() : 0;
  auto key = [this](unsigned op, bool on) {
    on ? ops_[op].keyOn(kKeyRhythm) : ops_[op].keyOff(kKeyRhythm);
  };
  key(kBassModulator, keys & 0x10);
  key(kBassCarrier, keys & 0x10);
  key(kSnare, keys & 0x08);
  key(kTom, keys & 0x04);
  key(kCymbal, keys & 0x02);
  key(kHiHat, keys & 0x01);
}

void Chip::writeTimerControl(std::uint8_t value) {
  if (value & 0x80) {  // IRQ reset: clears both flags, the other bits are ignored
    timer1_.flag = timer2_.flag = false;
    return;
  }
  regs_.set(0x04, value);
  auto start = [](Timer& t, bool on, std::uint8_t preset) {
    if (on && !t.running) t.count = preset;
    t.running = on;
  };
  start(timer1_, regs_.st1(), regs_.timer1());
  start(timer2_, regs_.st2(), regs_.timer2());
}

void Chip::write(std::uint8_t reg, std::uint8_t value) {
  const unsigned base = reg & 0xE0;
  if (base == 0x20 || base == 0x40 || base == 0x60 || base == 0x80 || base == 0xE0) {
    regs_.set(reg, value);
    if (const int op = kSlotToOperator[reg & 0x1F]; op != kNoOperator) updateOperator(unsigned(op));
    return;
  }
  if (reg == 0xBD) {
    writeRhythm(value);
    return;
  }
  if (reg >= 0xA0 && reg <= 0xC8 && (reg & 0x0F) <= 8) {
    const unsigned ch = reg & 0x0F;
    regs_.set(reg, value);
    if ((reg & 0xF0) == 0xC0) return;  // FB and CNT are read while rendering
    updateVoice(ch);
    // The key bit is sampled once per sample, at the next one generated.
    if ((reg & 0xF0) == 0xB0) keysWritten_ = true;
    return;
  }
  switch (reg) {
    case 0x01:  // waveform select enable
    case 0x08:  // note select changes the key-scale rate
      regs_.set(reg, value);
      for (unsigned op = 0; op < ops_.size(); ++op) updateOperator(op);
      return;
    case 0x02:
    case 0x03:
      regs_.set(reg, value);
      return;
    case 0x04:
      writeTimerControl(value);
      return;
    default:
      return;  // register numbers without a function
  }
}

std::uint8_t Chip::readStatus() const {
  const bool irq = timer1_.flag || timer2_.flag;
  return std::uint8_t((irq ? 0x80 : 0) | (timer1_.flag ? 0x40 : 0) | (timer2_.flag ? 0x20 : 0));
}

// --- timers -----------------------------------------------------------------

// Timer 1 counts once every 4 samples (80 us), timer 2 once every 16
// (320 us); a count falls at the end of each sample whose number is one less
// than a multiple of the period.
std::size_t Chip::samplesToTimer1Overflow() const {
  const std::uint64_t needed = 256 - timer1_.count;
  const std::uint64_t first = counter_ + ((3 - (counter_ & 3)) & 3);
  return std::size_t(first + 4 * (needed - 1) - counter_ + 1);
}

void Chip::advanceTimers(std::size_t len) {
  auto run = [this, len](Timer& t, unsigned periodLog2, std::uint8_t preset, bool masked) {
    if (!t.running) return false;
    t.count += unsigned(((counter_ + len) >> periodLog2) - (counter_ >> periodLog2));
    if (t.count <= 255) return false;
    const unsigned period = 256 - preset;
    t.count = preset + (t.count - 256) % period;
    if (!masked) t.flag = true;
    return true;
  };
  const bool overflow1 = run(timer1_, 2, regs_.timer1(), regs_.mt1());
  run(timer2_, 4, regs_.timer2(), regs_.mt2());
  if (overflow1 && regs_.csm()) {  // speech mode: timer 1 keys every voice on for one sample
    for (Operator& o : ops_) o.keyOn(kKeyCsm);
    csmRelease_ = true;
  }
}

// --- rendering ----------------------------------------------------------------

void Chip::generate(std::int16_t* out, std::size_t n) {
  if (keysWritten_ && n > 0) sampleKeys();
  while (n > 0) {
    std::size_t len = std::min<std::size_t>(n, kChunk - (counter_ & (kChunk - 1)));
    if (csmRelease_) {
      len = 1;
    } else if (regs_.csm() && timer1_.running) {
      len = std::min(len, samplesToTimer1Overflow());
    }
    renderChunk(out, len);
    if (csmRelease_) {
      for (Operator& o : ops_) o.keyOff(kKeyCsm);
      csmRelease_ = false;
    }
    advanceTimers(len);
    counter_ += len;
    out += len;
    n -= len;
  }
}

void Chip::fillAttenuation(Operator& op, std::size_t len, unsigned trem, std::uint16_t* att) {
  const unsigned extra = op.levelBase + (op.am ? trem : 0);
  auto level = [&op, extra] {
    return std::uint16_t(std::min(511u, unsigned(op.env) + extra) << 3);
  };
  // The envelope moves only on the samples where its rate has an increment
  // due; between them the attenuation holds.
  std::size_t k = 0;
  while (k < len) {
    const std::uint16_t current = level();
    std::size_t due = len;
    if (!op.envelopeStatic()) {
      const std::uint64_t mask = tables::envelopeDueMask(op.currentRate());
      due = k + std::size_t((0 - (counter_ + k)) & mask);
    }
    if (due >= len) {
      std::fill(att + k, att + len, current);
      return;
    }
    std::fill(att + k, att + due, current);
    op.stepEnvelope(counter_ + due);
    att[due] = level();
    k = due + 1;
  }
}

std::uint32_t Chip::currentInc(const Operator& op, unsigned ch) const {
  if (!op.vib) return op.phaseInc;
  // Vibrato: eight steps of 1024 samples (6.1 Hz) moving the F-number by
  // 0, 1/2, 1, 1/2, 0, -1/2, -1, -1/2 times its top three bits (14 cents),
  // halved without DVB (7 cents).
  const unsigned fnum = regs_.fnum(ch);
  const unsigned pos = unsigned(counter_ >> 10) & 7;
  unsigned range = (fnum >> 7) & 7;
  if (!regs_.dvb()) range >>= 1;
  const unsigned delta = (pos & 3) == 0 ? 0 : (pos & 3) == 2 ? range : range >> 1;
  const unsigned f = pos < 4 ? fnum + delta : fnum - delta;
  return ((f << regs_.block(ch)) >> 1) * op.multTimes2;
}

void Chip::renderChunk(std::int16_t* out, std::size_t len) {
  std::array<std::int32_t, kChunk> mix{};
  const unsigned step = unsigned((counter_ >> 6) % kTremoloSteps);
  const unsigned tri = step <= kTremoloSteps / 2 ? step : kTremoloSteps - step;
  const unsigned trem = regs_.dam() ? tri >> 2 : tri >> 4;  // 4.8 dB or 1 dB
  const bool rhythm = regs_.rhy();
  const unsigned melodic = rhythm ? 6 : 9;
  const std::int16_t* linear = tables::get().linear.data();

  // Voices that sound, with their per-chunk values. Silent voices are
  // skipped here and cost nothing further.
  struct Active {
    unsigned ch;
    std::uint32_t phase, inc;
    std::int32_t f1, f2;
    unsigned fbShift;
    std::int32_t fbMask;  // 0 without feedback
    const std::uint16_t* wave;
  };
  std::array<Active, 9> act;
  std::array<std::array<std::uint16_t, kChunk>, 9> attM, attC;
  std::array<std::array<std::int32_t, kChunk>, 9> modOut;
  unsigned n = 0;
  for (unsigned ch = 0; ch < melodic; ++ch) {
    Operator& m = ops_[2 * ch];
    if (m.silent() && ops_[2 * ch + 1].silent()) {
      feedback_[ch] = {0, 0};
      continue;
    }
    const unsigned fb = regs_.fb(ch);
    act[n] = {ch,          m.phase, currentInc(m, ch), feedback_[ch][0], feedback_[ch][1], 9 - fb,
              fb ? -1 : 0, m.wave};
    fillAttenuation(m, len, trem, attM[n].data());
    fillAttenuation(ops_[2 * ch + 1], len, trem, attC[n].data());
    ++n;
  }

  // Modulators first, the voices interleaved sample by sample: each
  // modulator's feedback makes a serial chain, and running the chains of
  // all voices side by side keeps them from waiting on each other.
  for (std::size_t k = 0; k < len; ++k) {
    for (unsigned i = 0; i < n; ++i) {
      Active& a = act[i];
      a.phase += a.inc;
      const unsigned idx = (a.phase >> 10) + unsigned(((a.f1 + a.f2) >> a.fbShift) & a.fbMask);
      const std::int32_t o = operatorOutput(a.wave, idx, attM[i][k], linear);
      a.f2 = a.f1;
      a.f1 = o;
      modOut[i][k] = o;
    }
  }

  // Carriers: FM adds the modulator output to the phase, additive mode adds
  // it to the output.
  for (unsigned i = 0; i < n; ++i) {
    const unsigned ch = act[i].ch;
    ops_[2 * ch].phase = act[i].phase;
    feedback_[ch] = {act[i].f1, act[i].f2};
    Operator& c = ops_[2 * ch + 1];
    const std::uint32_t inc = currentInc(c, ch);
    const std::uint16_t* wave = c.wave;
    std::uint32_t phase = c.phase;
    const std::int32_t* mod = modOut[i].data();
    const std::uint16_t* att = attC[i].data();
    if (regs_.cnt(ch)) {
      for (std::size_t k = 0; k < len; ++k) {
        phase += inc;
        mix[k] += operatorOutput(wave, phase >> 10, att[k], linear) + mod[k];
      }
    } else {
      for (std::size_t k = 0; k < len; ++k) {
        phase += inc;
        mix[k] += operatorOutput(wave, (phase >> 10) + unsigned(mod[k]), att[k], linear);
      }
    }
    c.phase = phase;
  }

  if (rhythm) renderRhythm(len, trem, mix.data());
  for (std::size_t k = 0; k < len; ++k) {
    const std::int32_t v = (mix[k] * kOutputScaleNum) >> kOutputScaleShift;
    out[k] = std::int16_t(std::clamp<std::int32_t>(v, -32768, 32767));
  }
}

void Chip::renderRhythm(std::size_t len, unsigned trem, std::int32_t* mix) {
  std::array<std::uint32_t, 6> inc;
  for (unsigned i = 0; i < 6; ++i) inc[i] = currentInc(ops_[12 + i], 6 + i / 2);
  bool silent = true;
  for (unsigned op = 12; op < 18; ++op) silent = silent && ops_[op].silent();
  if (silent) {
    // Keep the phases turning: the hi-hat and cymbal take bits of them.
    for (unsigned i = 0; i < 6; ++i) ops_[12 + i].phase += inc[i] * std::uint32_t(len);
    feedback_[6] = {0, 0};
    return;
  }
  std::array<std::array<std::uint16_t, kChunk>, 6> att;
  for (unsigned i = 0; i < 6; ++i) fillAttenuation(ops_[12 + i], len, trem, att[i].data());
  const std::int16_t* linear = tables::get().linear.data();
  const bool bassFm = !regs_.cnt(6);
  const unsigned fb = regs_.fb(6);
  std::int32_t f1 = feedback_[6][0], f2 = feedback_[6][1];
  auto out = [&](unsigned op, unsigned phase, std::size_t k) {
    return operatorOutput(ops_[op].wave, phase, att[op - 12][k], linear);
  };
  for (std::size_t k = 0; k < len; ++k) {
    const unsigned bit = (noise_ ^ (noise_ >> 14)) & 1;
    noise_ = (noise_ >> 1) | (bit << 22);
    const unsigned noise = noise_ & 1;
    for (unsigned i = 0; i < 6; ++i) ops_[12 + i].phase += inc[i];
    // Bass drum: voice 6 as an ordinary voice (CNT = 1: carrier alone).
    const unsigned im =
        (ops_[kBassModulator].phase >> 10) + (fb ? unsigned((f1 + f2) >> (9 - fb)) : 0);
    const std::int32_t om = out(kBassModulator, im, k);
    f2 = f1;
    f1 = om;
    const unsigned ic = (ops_[kBassCarrier].phase >> 10) + (bassFm ? unsigned(om) : 0);
    std::int32_t sum = out(kBassCarrier, ic, k);
    // Hi-hat, snare and cymbal take their phase from bits of the hi-hat's
    // and the cymbal's phase counters and the noise generator.
    const unsigned hh = (ops_[kHiHat].phase >> 10) & 1023, tc = (ops_[kCymbal].phase >> 10) & 1023;
    const unsigned h2 = (hh >> 2) & 1, h3 = (hh >> 3) & 1, h7 = (hh >> 7) & 1, h8 = (hh >> 8) & 1;
    const unsigned t3 = (tc >> 3) & 1, t5 = (tc >> 5) & 1;
    const unsigned x = (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
    sum += out(kHiHat, (x << 9) | ((x ^ noise) ? 0xD0 : 0x34), k);
    sum += out(kSnare, (h8 << 9) | ((h8 ^ noise) << 8), k);
    sum += out(kTom, ops_[kTom].phase >> 10, k);
    sum += out(kCymbal, (x << 9) | 0x80, k);
    mix[k] += 2 * sum;  // the drums sound at twice the level of a voice
  }
  feedback_[6] = {f1, f2};
}

}  // namespace ym3812
