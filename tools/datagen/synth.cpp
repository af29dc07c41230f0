// Sounds synthesised from a score text: voices with waveforms and envelopes playing notes.
//
// A score is a list of commands, one per line ('#' starting a word begins a comment):
//   rate HZ                  samples per second
//   tempo BPM STEPS          beats per minute and steps per beat; note lengths count steps
//   bar STEPS                steps per bar; a '|' among the notes must fall on a bar line
//   length BARS              the sound is exactly this long; no note may run past its end
//   loop                     the sound loops: its last sample must meet its first
//   normalize PEAK           scales the whole sound so that its peak is PEAK of full scale
//   voice NAME KEY=VALUE ... an instrument; keys below
//   pattern NAME NOTES ...   a named run of notes; more lines of the same name add to it
//   play VOICE NOTES ...     appends notes to the voice's part
// Notes: PITCH:STEPS, where PITCH is a note name (C4, F#3, Bb2), several joined by '+' for a
// chord, '-' for a rest, or 'x' for an unpitched hit (noise); @NAME plays a pattern, @NAME*N
// plays it N times; '|' marks a bar line.
// Voice keys: wave=square|triangle|saw|sine|noise, gain, duty (square), harmonics=1,0.5,...
// (sine partials), attack, decay (time constant), release (all ms), sustain (0..1),
// bend (semitones over the note, or over bendtime ms), vibrato (cents), vibratorate (Hz),
// tremolo (depth 0..1), tremolorate (Hz), tremolophase (cycles), lowpass, highpass and
// noiserate (Hz, or FROM:TO for an exponential sweep over the note), seed (noise).
// Every note starts its waveform at phase zero, ramps in over its attack and reaches zero at its
// end over its release, so notes that end by a loop's end join it without a click.
#include "synth.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "text_source.h"

namespace datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The largest jump, in full scales, allowed where a loop's end meets its start.
constexpr double kLoopSeamLimit = 0.02;

// ReadVoice maps the score's names to these values and Oscillator has a case for each, so a new
// wave needs an entry in both.
enum class Wave { Square, Triangle, Saw, Sine, Noise };

// A value that moves exponentially from `from` to `to` over a note; 0 means "off".
struct Sweep {
    double from = 0.0;
    double to = 0.0;

    bool On() const { return from > 0.0; }
    // Equal ratios take equal times: from 800 to 200 the midpoint is 400, not 500. Calling this on
    // a sweep that is off would divide by zero, so callers test On first.
    double At(double progress) const { return from * std::pow(to / from, progress); }
};

// One entry of a voice's part, timed in score steps. A chord is a single note with several
// frequencies; a rest leaves no note at all.
struct Note {
    long startStep = 0;
    long steps = 0;
    std::vector<double> frequencies;  // empty for an unpitched hit
};

// An instrument's settings together with the part written for it and its running state. Times stay
// in milliseconds and bends in semitones until Envelope and Frequency convert them for each
// sample.
struct Voice {
    Wave wave = Wave::Square;
    double gain = 0.25;
    double duty = 0.5;
    std::vector<double> harmonics{1.0};
    double attackMs = 2.0;
    double decayMs = 0.0;
    double sustain = 1.0;
    double releaseMs = 5.0;
    double bend = 0.0;
    // Zero spreads the bend over the whole note, whatever its length.
    double bendMs = 0.0;
    double vibratoCents = 0.0;
    double vibratoHz = 5.0;
    double tremoloDepth = 0.0;
    double tremoloHz = 0.0;
    double tremoloPhase = 0.0;
    Sweep lowpass;
    Sweep highpass;
    Sweep noiseRate;
    // Starts as the seed and is then advanced by each draw, so successive hits of one voice differ
    // while a rerun of the score repeats them exactly.
    std::uint32_t noiseState = 1;
    // The step where the next note or rest begins; it carries over from one 'play' line to the
    // next.
    long cursor = 0;
    std::vector<Note> notes;
};

// Band-limited step correction: takes the sharp corners off saw and square waves.
double PolyBlep(double phase, double step) {
    // `step` is the phase advance per sample, so only the samples next to the wrap are changed. At
    // phase 0.02 with step 0.1, t is 0.2 and the result -0.64, pulling a square's +1 down to 0.36.
    // At phase 0.98 it is +0.64, lifting -1 to -0.36, which makes the edge symmetrical.
    if (phase < step) {
        const double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        const double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The generator's own noise: a 32-bit linear congruential sequence from the voice's seed.
double NextNoise(std::uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // Takes bits 8 to 23, because the lowest bits of such a sequence repeat after very short
    // periods. The 16-bit value maps to -1 up to just below 1.
    return static_cast<double>((*state >> 8) & 0xFFFFu) / 32768.0 - 1.0;
}

double OnePoleCoefficient(double cutoff, int rate) {
    // For a positive cutoff the result lies between 0 and 1, so the filters cannot run away. 1000
    // Hz at a rate of 44100 gives about 0.133.
    return 1.0 - std::exp(-2.0 * kPi * cutoff / rate);
}

// Works in two passes. Command reads the whole score first, and PlayWord turns notes and patterns
// into step-timed entries in each voice. Only then does Render convert steps to samples, mix every
// note into one buffer of doubles, scale it and round it to 16 bits. The checks rely on Fail and
// FailAtEnd not returning, as the code after them uses what they have just tested.
class CScoreReader {
  public:
    explicit CScoreReader(CSourceFile& sourceFile) : file(sourceFile) {}

    Sound Render() {
        SourceLine line;
        while (file.NextCommand(&line)) {
            Command(line);
        }
        // These fields start at zero, which marks a command that never came. They are tested after
        // the last line, so 'rate', 'tempo' and 'length' may stand anywhere in the score.
        if (rate == 0 || tempo == 0 || barSteps == 0 || bars == 0) {
            file.FailAtEnd("a score needs 'rate', 'tempo', 'bar' and 'length'");
        }
        const long totalSteps = static_cast<long>(bars) * barSteps;
        // The length comes from the same conversion as the note ends, so a note ending on the last
        // step fills the buffer exactly to its end.
        const std::size_t length = static_cast<std::size_t>(SampleAt(totalSteps));
        std::vector<double> mix(length, 0.0);
        for (auto& [name, voice] : voices) {
            for (const Note& note : voice.notes) {
                // This check also keeps RenderNote's writes inside `mix`, which it indexes without
                // a test of its own.
                if (note.startStep + note.steps > totalSteps) {
                    file.FailAtEnd("voice '" + name + "' runs past the end of the sound");
                }
                RenderNote(&voice, note, &mix);
            }
        }
        double peak = 0.0;
        for (double value : mix) {
            peak = std::max(peak, std::fabs(value));
        }
        // Silence has no peak to divide by and stays unscaled. Without 'normalize' the gains stand
        // as written and the next check refuses a mix above full scale.
        const double scale = normalizePeak > 0.0 && peak > 0.0 ? normalizePeak / peak : 1.0;
        if (peak * scale > 1.0) {
            file.FailAtEnd("the sound clips; lower the gains or normalize");
        }
        // A looping sound's end runs straight into its start: a jump there is a click every loop.
        if (loops && length > 1 && std::fabs(mix.back() - mix.front()) * scale > kLoopSeamLimit) {
            file.FailAtEnd(
                "the loop's last sample does not meet its first; let every note end "
                "by the loop's end, or turn a whole number of times in it");
        }
        Sound sound;
        sound.rate = rate;
        sound.loops = loops;
        sound.samples.reserve(length);
        for (double value : mix) {
            // Full scale maps to 32767 on both sides, so the clipping check above is what keeps
            // the rounded value within 16 bits.
            sound.samples.push_back(
                static_cast<std::int16_t>(std::lround(value * scale * 32767.0)));
        }
        return sound;
    }

  private:
    // Whole samples only, so a step always starts on the same sample.
    long SampleAt(long step) const {
        // Multiplies before dividing, in 64 bits. At rate 44100, tempo 120 and 4 steps per beat a
        // step is 5512.5 samples, so steps 1, 2 and 3 start at 5512, 11025 and 16537. Each
        // position is computed from the start of the sound, so the rounding never adds up.
        return static_cast<long>(static_cast<std::int64_t>(step) * rate * 60 /
                                 (static_cast<std::int64_t>(tempo) * stepsPerBeat));
    }

    void Command(const SourceLine& line) {
        const std::string& command = line.words[0];
        if (command == "rate") {
            file.ExpectWords(line, 2);
            rate = file.ParsePositive(line, line.words[1]);
        } else if (command == "tempo") {
            file.ExpectWords(line, 3);
            tempo = file.ParsePositive(line, line.words[1]);
            stepsPerBeat = file.ParsePositive(line, line.words[2]);
        } else if (command == "bar") {
            file.ExpectWords(line, 2);
            barSteps = file.ParsePositive(line, line.words[1]);
        } else if (command == "length") {
            file.ExpectWords(line, 2);
            bars = file.ParsePositive(line, line.words[1]);
        } else if (command == "loop") {
            file.ExpectWords(line, 1);
            loops = true;
        } else if (command == "normalize") {
            file.ExpectWords(line, 2);
            normalizePeak = file.ParseNumber(line, line.words[1]);
            if (normalizePeak <= 0.0 || normalizePeak > 1.0) {
                file.Fail(line, "the peak lies above 0 and at most 1");
            }
        } else if (command == "voice") {
            ReadVoice(line);
        } else if (command == "pattern") {
            if (line.words.size() < 3) {
                file.Fail(line, "'pattern' takes a name and notes");
            }
            // The first use of a name creates the pattern and later lines extend it. The words are
            // kept as text and parsed only when played, so a bad note in an unplayed pattern goes
            // unreported.
            std::vector<std::string>& notes = patterns[line.words[1]];
            notes.insert(notes.end(), line.words.begin() + 2, line.words.end());
        } else if (command == "play") {
            if (line.words.size() < 3) {
                file.Fail(line, "'play' takes a voice and notes");
            }
            const auto found = voices.find(line.words[1]);
            if (found == voices.end()) {
                file.Fail(line, "no voice '" + line.words[1] + "'");
            }
            // PlayWord takes the cursor modulo barSteps, so a bar length of zero must not get that
            // far.
            if (barSteps == 0) {
                file.Fail(line, "'bar' comes before the notes");
            }
            for (std::size_t i = 2; i < line.words.size(); ++i) {
                // Patterns are expanded here, at once: a pattern must be defined before the line
                // that plays it, and later additions do not change notes already placed.
                PlayWord(line, line.words[i], &found->second, 0);
            }
        } else {
            file.Fail(line, "unknown command '" + command + "'");
        }
    }

    Sweep ReadSweep(const SourceLine& line, const std::string& value) {
        const std::size_t colon = value.find(':');
        Sweep sweep;
        // Without a colon, substr receives npos and takes the whole value; `to` then equals `from`
        // and the sweep stays constant.
        sweep.from = file.ParseNumber(line, value.substr(0, colon));
        sweep.to = colon == std::string::npos ? sweep.from
                                              : file.ParseNumber(line, value.substr(colon + 1));
        // Both ends must be positive because At divides by one and raises their ratio to a power,
        // and because On reads a zero `from` as switched off.
        if (sweep.from <= 0.0 || sweep.to <= 0.0) {
            file.Fail(line, "a frequency is above zero");
        }
        return sweep;
    }

    void ReadVoice(const SourceLine& line) {
        if (line.words.size() < 2) {
            file.Fail(line, "'voice' takes a name");
        }
        if (voices.count(line.words[1]) != 0) {
            file.Fail(line, "voice '" + line.words[1] + "' is given twice");
        }
        // Filled locally and stored only once all keys have passed, starting from the struct's
        // defaults for keys the line leaves out.
        Voice voice;
        for (std::size_t i = 2; i < line.words.size(); ++i) {
            const std::string& word = line.words[i];
            const std::size_t equals = word.find('=');
            if (equals == std::string::npos) {
                file.Fail(line, "'" + word + "' is not KEY=VALUE");
            }
            const std::string key = word.substr(0, equals);
            const std::string value = word.substr(equals + 1);
            const auto number = [&]() { return file.ParseNumber(line, value); };
            if (key == "wave") {
                const std::map<std::string, Wave> waves = {{"square", Wave::Square},
                                                           {"triangle", Wave::Triangle},
                                                           {"saw", Wave::Saw},
                                                           {"sine", Wave::Sine},
                                                           {"noise", Wave::Noise}};
                const auto found = waves.find(value);
                if (found == waves.end()) {
                    file.Fail(line, "unknown wave '" + value + "'");
                }
                voice.wave = found->second;
            } else if (key == "harmonics") {
                voice.harmonics.clear();
                // Each pass reads up to the next comma or the end: "1,0.5" gives items at 0 and 2,
                // then `from` becomes 6 and passes the size of 5. The defaults were cleared first,
                // so the list replaces them.
                std::size_t from = 0;
                while (from <= value.size()) {
                    const std::size_t comma = std::min(value.find(',', from), value.size());
                    voice.harmonics.push_back(
                        file.ParseNumber(line, value.substr(from, comma - from)));
                    from = comma + 1;
                }
            } else if (key == "lowpass" || key == "highpass" || key == "noiserate") {
                (key == "lowpass"    ? voice.lowpass
                 : key == "highpass" ? voice.highpass
                                     : voice.noiseRate) = ReadSweep(line, value);
            } else if (key == "seed") {
                voice.noiseState = static_cast<std::uint32_t>(file.ParseInt(line, value));
            } else {
                // The pointers aim into the local `voice`, so one lookup both checks the key and
                // finds where to store its number. Plain numeric keys need only a line here and a
                // field in Voice.
                const std::map<std::string, double*> numbers = {
                    {"gain", &voice.gain},
                    {"duty", &voice.duty},
                    {"attack", &voice.attackMs},
                    {"decay", &voice.decayMs},
                    {"sustain", &voice.sustain},
                    {"release", &voice.releaseMs},
                    {"bend", &voice.bend},
                    {"bendtime", &voice.bendMs},
                    {"vibrato", &voice.vibratoCents},
                    {"vibratorate", &voice.vibratoHz},
                    {"tremolo", &voice.tremoloDepth},
                    {"tremolorate", &voice.tremoloHz},
                    {"tremolophase", &voice.tremoloPhase}};
                const auto found = numbers.find(key);
                if (found == numbers.end()) {
                    file.Fail(line, "unknown voice key '" + key + "'");
                }
                *found->second = number();
                // A bend may go down as well as up; a negative value makes no sense for the other
                // keys.
                if (*found->second < 0.0 && key != "bend") {
                    file.Fail(line, "'" + key + "' is not negative");
                }
            }
        }
        // Tested after the loop so that the default is covered too. At either limit a square would
        // have no edges left, only a constant level.
        if (voice.duty <= 0.0 || voice.duty >= 1.0) {
            file.Fail(line, "the duty lies between 0 and 1");
        }
        voices[line.words[1]] = voice;
    }

    double NoteFrequency(const SourceLine& line, const std::string& name) {
        static const std::map<char, int> semitones = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                      {'G', 7}, {'A', 9}, {'B', 11}};
        const auto found = name.empty() ? semitones.end() : semitones.find(name[0]);
        if (found == semitones.end()) {
            file.Fail(line, "'" + name + "' is not a note name");
        }
        // Sharps and flats may leave the octave: Cb4 has semitone -1 and comes out as B3, B#3 has
        // 12 and comes out as C4.
        int semitone = found->second;
        std::size_t at = 1;
        if (at < name.size() && (name[at] == '#' || name[at] == 'b')) {
            semitone += name[at] == '#' ? 1 : -1;
            ++at;
        }
        const int octave = file.ParseInt(line, name.substr(at));
        // Numbers follow MIDI, with C4 at 60 and A4 at 69 for 440 Hz. Bb2 is 12 * 3 + 10 = 46, or
        // 23 semitones below A4, about 116.5 Hz.
        const int midi = 12 * (octave + 1) + semitone;
        return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    }

    // Handles one word of a part: a bar line only checks the cursor, a pattern calls this again
    // for each of its words, and a note or rest moves the cursor on. Bar lines inside a pattern
    // are checked against the place where it is being played, not against its own start.
    void PlayWord(const SourceLine& line, const std::string& word, Voice* voice, int depth) {
        if (word == "|") {
            if (voice->cursor % barSteps != 0) {
                file.Fail(line, "a bar line falls " + std::to_string(voice->cursor % barSteps) +
                                    " steps into a bar");
            }
            return;
        }
        if (word[0] == '@') {
            const std::size_t star = word.find('*');
            // In "@bass*4" the star is at 5, so the name is the 4 characters after the '@'. With
            // no star the length is npos, which takes the rest of the word.
            const std::string name = word.substr(1, star == std::string::npos ? star : star - 1);
            const int times =
                star == std::string::npos ? 1 : file.ParsePositive(line, word.substr(star + 1));
            const auto found = patterns.find(name);
            // The depth limit turns a pattern that plays itself, directly or through others, into
            // an error instead of endless recursion.
            if (found == patterns.end() || depth > 8) {
                file.Fail(line, "no pattern '" + name + "' (or patterns nest too deep)");
            }
            for (int t = 0; t < times; ++t) {
                for (const std::string& inner : found->second) {
                    PlayWord(line, inner, voice, depth + 1);
                }
            }
            return;
        }
        const std::size_t colon = word.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            file.Fail(line, "'" + word + "' is not PITCH:STEPS");
        }
        const std::string pitch = word.substr(0, colon);
        Note note;
        note.startStep = voice->cursor;
        note.steps = file.ParsePositive(line, word.substr(colon + 1));
        // The cursor moves before the rest test, so rests take up time although nothing is stored
        // for them.
        voice->cursor += note.steps;
        if (pitch == "-") {
            return;
        }
        if (pitch != "x") {
            std::size_t from = 0;
            // Splits a chord at each '+'. The loop also runs when `from` equals the size, so "C4+"
            // yields an empty last name, which NoteFrequency refuses.
            while (from <= pitch.size()) {
                const std::size_t plus = std::min(pitch.find('+', from), pitch.size());
                note.frequencies.push_back(NoteFrequency(line, pitch.substr(from, plus - from)));
                from = plus + 1;
            }
        } else if (voice->wave != Wave::Noise) {
            file.Fail(line, "an unpitched hit needs a noise voice");
        }
        voice->notes.push_back(note);
    }

    // Gives the level for sample i of a note with `count` samples: the attack or the decayed level
    // first, then release and tremolo as factors on top of it.
    double Envelope(const Voice& voice, long i, long count) const {
        const double t = static_cast<double>(i) / rate;
        // Both ramps are cut to the note's length, so a note shorter than its release fades from
        // its first sample. A zero ramp is never entered, which also avoids dividing by it.
        const long attack = std::min(count, std::lround(voice.attackMs * rate / 1000.0));
        const long release = std::min(count, std::lround(voice.releaseMs * rate / 1000.0));
        double level = voice.sustain;
        if (i < attack) {
            level = static_cast<double>(i) / static_cast<double>(attack);
        } else if (voice.decayMs > 0.0) {
            const double sinceAttack = t - static_cast<double>(attack) / rate;
            level = voice.sustain +
                    (1.0 - voice.sustain) * std::exp(-sinceAttack * 1000.0 / voice.decayMs);
        }
        // The last sample, i = count - 1, gets a factor of exactly zero. With a release of 100
        // samples the ramp starts at 0.99.
        if (count - i <= release) {
            level *= static_cast<double>(count - 1 - i) / static_cast<double>(release);
        }
        if (voice.tremoloDepth > 0.0) {
            const double cycle = voice.tremoloHz * t + voice.tremoloPhase;
            // The factor swings between 1 and 1 - depth, so tremolo only ever lowers the level. At
            // phase 0 it starts from full level.
            level *= 1.0 - voice.tremoloDepth * (0.5 - 0.5 * std::cos(2.0 * kPi * cycle));
        }
        return level;
    }

    double Frequency(const Voice& voice, double base, long i, long count) const {
        const double t = static_cast<double>(i) / rate;
        double semitones = 0.0;
        if (voice.bend != 0.0) {
            const double span =
                voice.bendMs > 0.0 ? voice.bendMs / 1000.0 : static_cast<double>(count) / rate;
            // The bend grows linearly in semitones and then holds. A bend of -12 is at -6 halfway
            // through its span, a factor of about 0.707, and ends an octave down.
            semitones += voice.bend * std::min(1.0, t / span);
        }
        if (voice.vibratoCents > 0.0) {
            semitones += voice.vibratoCents / 100.0 * std::sin(2.0 * kPi * voice.vibratoHz * t);
        }
        return base * std::pow(2.0, semitones / 12.0);
    }

    // Returns one raw sample before filters and envelope. `phase` runs from 0 up to 1 within a
    // cycle; `held` and `holdPhase` belong to the tone being rendered and serve only noise with a
    // set rate.
    double Oscillator(Voice* voice, double phase, double step, double* held, double* holdPhase,
                      double progress) {
        switch (voice->wave) {
            case Wave::Square: {
                double value = phase < voice->duty ? 1.0 : -1.0;
                value += PolyBlep(phase, step);
                // The falling edge sits at `duty`, so the phase is shifted to bring that edge to
                // zero and the correction is subtracted instead of added.
                value -= PolyBlep(std::fmod(phase + 1.0 - voice->duty, 1.0), step);
                // A duty of 0.25 averages -0.5, so its levels become 1.5 and -0.5. Narrow or wide
                // pulses therefore peak above 1, which matters when choosing gains.
                return value - (2.0 * voice->duty - 1.0);  // no DC whatever the duty
            }
            case Wave::Triangle:
                // Starts at 0, reaches 1 at a quarter and -1 at three quarters of the cycle. It
                // has no jumps, so it goes without PolyBlep.
                return phase < 0.25   ? 4.0 * phase
                       : phase < 0.75 ? 2.0 - 4.0 * phase
                                      : 4.0 * phase - 4.0;
            case Wave::Saw:
                // The half-cycle shift makes the saw start at 0 and puts its jump in the middle of
                // the cycle. The jump falls, hence the minus.
                return 2.0 * std::fmod(phase + 0.5, 1.0) - 1.0 -
                       PolyBlep(std::fmod(phase + 0.5, 1.0), step);
            case Wave::Sine: {
                double value = 0.0;
                double total = 0.0;
                for (std::size_t k = 0; k < voice->harmonics.size(); ++k) {
                    value += voice->harmonics[k] *
                             std::sin(2.0 * kPi * static_cast<double>(k + 1) * phase);
                    total += std::fabs(voice->harmonics[k]);
                }
                // Dividing by the sum of the absolute weights keeps the wave within -1 and 1
                // however many harmonics are listed.
                return total > 0.0 ? value / total : 0.0;
            }
            case Wave::Noise: {
                // With no rate each sample is a fresh draw. Otherwise a value is held until
                // holdPhase passes 1: a rate of 11025 at 44100 samples per second adds 0.25 a
                // sample, so the value changes every fourth one.
                if (!voice->noiseRate.On()) {
                    return NextNoise(&voice->noiseState);
                }
                *holdPhase += voice->noiseRate.At(progress) / rate;
                if (*holdPhase >= 1.0) {
                    *holdPhase -= std::floor(*holdPhase);
                    *held = NextNoise(&voice->noiseState);
                }
                return *held;
            }
        }
        return 0.0;
    }

    // Adds one note to the mix, one tone of a chord after another. Each tone has its own phase and
    // filter state and plays at the voice's full gain, so chords are louder than single notes.
    void RenderNote(Voice* voice, const Note& note, std::vector<double>* mix) {
        const long start = SampleAt(note.startStep);
        // Taken as the difference of two positions rather than from the step count, so adjacent
        // notes meet with neither gap nor overlap.
        const long count = SampleAt(note.startStep + note.steps) - start;
        // An unpitched hit still needs one pass; its frequency of 0 is harmless because the noise
        // wave ignores the phase.
        const std::vector<double> bases =
            note.frequencies.empty() ? std::vector<double>{0.0} : note.frequencies;
        for (double base : bases) {
            double phase = 0.0;
            double held = NextNoise(&voice->noiseState);
            double holdPhase = 0.0;
            double low1 = 0.0;
            double low2 = 0.0;
            double highState = 0.0;
            for (long i = 0; i < count; ++i) {
                const double progress = static_cast<double>(i) / static_cast<double>(count);
                const double step = Frequency(*voice, base, i, count) / rate;
                double value = Oscillator(voice, phase, step, &held, &holdPhase, progress);
                // The phase is accumulated rather than computed from i, so bends and vibrato
                // change the pitch without a jump in the waveform.
                phase += step;
                phase -= std::floor(phase);
                if (voice->lowpass.On()) {
                    // Two equal one-pole stages in series give a steeper cut than one. The
                    // coefficient is recomputed for each sample because the cutoff may be
                    // sweeping.
                    const double a = OnePoleCoefficient(voice->lowpass.At(progress), rate);
                    low1 += a * (value - low1);
                    low2 += a * (low1 - low2);
                    value = low2;
                }
                if (voice->highpass.On()) {
                    const double a = OnePoleCoefficient(voice->highpass.At(progress), rate);
                    // Tracks the slow part of the signal and subtracts it, leaving the highs. The
                    // envelope is applied after both filters, so whatever they still hold cannot
                    // keep a note from ending at zero.
                    highState += a * (value - highState);
                    value -= highState;
                }
                (*mix)[static_cast<std::size_t>(start + i)] +=
                    voice->gain * Envelope(*voice, i, count) * value;
            }
        }
    }

    CSourceFile& file;
    int rate = 0;
    int tempo = 0;
    int stepsPerBeat = 1;
    int barSteps = 0;
    int bars = 0;
    bool loops = false;
    double normalizePeak = 0.0;
    std::map<std::string, Voice> voices;
    std::map<std::string, std::vector<std::string>> patterns;
};

}  // namespace

Sound RenderScore(const std::string& path) {
    CSourceFile file(path);
    return CScoreReader(file).Render();
}

}  // namespace datagen
