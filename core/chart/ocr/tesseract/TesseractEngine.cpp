/*
 * Turns recognition settings into a Tesseract configuration, wraps one initialised TessBaseAPI
 * that reads a single line image, and keeps a mutex-guarded pool of idle engines. A caller takes a
 * Lease from the shared pool, calls recognizeLine on the leased engine, and the Lease destructor
 * hands the engine back through giveBack. recognizeLine repairs lost signs and number marks from
 * the line's glyphs, then fixes common chart confusions. It always ends with Clear, so an engine
 * goes back to the pool holding no image or results.
 */
#include "core/chart/ocr/tesseract/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "core/chart/ocr/tesseract/LostNumberMarks.h"
#include "core/chart/ocr/tesseract/LostSigns.h"
#include "core/chart/reading/ChartTextConfusions.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"
#include "core/support/UTF8.h"

namespace halvex::tesseract {

namespace {

// Cap on idle engines, enforced in giveBack by destroying the engine that was returned earliest.
constexpr std::size_t kMaximumIdleEngines = 8;

// BCP-47 language of a request → traineddata name.
constexpr std::array<std::pair<const char*, const char*>, 8> kLanguages{{
    {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"},
    {"it", "ita"}, {"pt", "por"}, {"nl", "nld"}, {"ja", "jpn"},
}};

// Writes the words to a private temporary file for Tesseract to read during initialisation.
std::string writeUserWordsFile(const std::vector<std::string>& words) {
    // mkstemp replaces the trailing XXXXXX in place, so pattern becomes the path of the file it
    // created and opened.
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-ocr-words-XXXXXX").string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) throw PlatformError::posix(errno, "Creating the OCR custom words file");
    std::string contents;
    for (const std::string& word : words) contents += word + "\n";
    // A short write counts as failure; the file is then removed, so no partial word list stays
    // behind.
    const bool written = ::write(descriptor, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(descriptor);
    if (!written) {
        std::filesystem::remove(pattern);
        throw PlatformError(errorDomain, 2, "The OCR custom words file could not be written.");
    }
    return pattern;
}

}  // namespace

TesseractEngineConfiguration TesseractEngineConfiguration::forSettings(const TextRecognitionSettings& settings) {
    TesseractEngineConfiguration configuration;
    std::vector<std::string> names;
    for (const std::string& tag : settings.languages) {
        // Only the primary subtag counts: "pt-BR" and "pt_BR" both give "pt" and so "por". Unknown
        // tags are skipped, and "en" with "en-GB" adds "eng" once.
        const std::string primary = tag.substr(0, tag.find_first_of("-_"));
        for (const auto& [code, name] : kLanguages) {
            if (primary == code && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
        }
    }
    // With no matching tag the default "eng" stays; otherwise names are joined with '+' in request
    // order, e.g. ["de", "en"] gives "deu+eng".
    if (!names.empty()) {
        configuration.language.clear();
        for (const std::string& name : names) configuration.language += (configuration.language.empty() ? "" : "+") + name;
    }
    configuration.usesLanguageCorrection = settings.usesLanguageCorrection;
    configuration.customWords = settings.customWords;
    return configuration;
}

TesseractEngine::TesseractEngine(const TesseractEngineConfiguration& configuration)
    : configuration_(configuration), api_(std::make_unique<::tesseract::TessBaseAPI>()) {
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!configuration.usesLanguageCorrection) {
        // Dictionaries would "correct" prices and symbols into words.
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    // names and values stay parallel: entry i of values is the setting for entry i of names.
    std::string wordsFile;
    if (!configuration.customWords.empty()) {
        wordsFile = writeUserWordsFile(configuration.customWords);
        names.emplace_back("user_words_file");
        values.push_back(wordsFile);
    }
    std::vector<std::string> nameStorage = names;
    std::vector<std::string> valueStorage = values;
    // A null data path leaves Tesseract to its default traineddata location. The dictionary and
    // user-words variables go through Init because they take effect only while language data
    // loads.
    const int status = api_->Init(nullptr, configuration.language.c_str(), ::tesseract::OEM_LSTM_ONLY, nullptr, 0,
                                  &nameStorage, &valueStorage, false);
    // The words file is removed whether or not Init succeeded, since Tesseract reads it only
    // during initialisation.
    if (!wordsFile.empty()) std::filesystem::remove(wordsFile);
    if (status != 0) {
        throw PlatformError(errorDomain, status, "Tesseract could not be initialised for language \"" + configuration.language + "\".")
            .withRecovery("Install the tesseract-ocr language data (tesseract-ocr-eng).");
    }
    // Every image is read as one text line without layout analysis, matching the single-line crops
    // the recogniser feeds in.
    api_->SetPageSegMode(::tesseract::PSM_SINGLE_LINE);
    // Lines arrive already normalised to dark on light; a second, inverted pass would only cost.
    api_->SetVariable("tessedit_do_invert", "0");
    // Sends Tesseract's debug output nowhere.
    api_->SetVariable("debug_file", "/dev/null");
    // Screen fonts are proportional: the fixed-pitch analysis of every line only costs time.
    api_->SetVariable("textord_disable_pitch_test", "1");
}

namespace {

// The characters of the line just recognised, with their boxes in the line image.
std::vector<ReadGlyph> glyphsOfLastLine(::tesseract::TessBaseAPI& api) {
    // Must run before Clear, while the results of the last Recognize are still held. Symbols that
    // are empty, or lack text or a box, are skipped; the last field marks a symbol that ends its
    // word.
    std::vector<ReadGlyph> glyphs;
    std::unique_ptr<::tesseract::ResultIterator> iterator(api.GetIterator());
    if (!iterator) return glyphs;
    constexpr auto symbol = ::tesseract::RIL_SYMBOL;
    do {
        if (iterator->Empty(symbol)) continue;
        std::unique_ptr<char[]> text(iterator->GetUTF8Text(symbol));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !iterator->BoundingBox(symbol, &left, &top, &right, &bottom)) continue;
        glyphs.push_back({text.get(), {left, top, right, bottom}, iterator->IsAtFinalElement(::tesseract::RIL_WORD, symbol)});
    } while (iterator->Next(symbol));
    return glyphs;
}

}  // namespace

TesseractEngine::~TesseractEngine() {
    // End releases Tesseract's internal state before the unique_ptr deletes the API object.
    if (api_) api_->End();
}

TesseractEngine::LineText TesseractEngine::recognizeLine(const GreyImage& image) {
    // An empty image returns empty text with confidence 0 without touching Tesseract.
    if (image.width <= 0 || image.height <= 0) return {};
    // One byte per pixel with a row stride equal to the width, so pixels must be packed tightly as
    // width × height bytes.
    api_->SetImage(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 1,
                   static_cast<int>(image.width));
    // A fixed resolution is declared so Tesseract does not have to estimate one for each crop.
    api_->SetSourceResolution(300);
    if (api_->Recognize(nullptr) != 0) {
        // Cleared before throwing, so the engine the Lease returns to the pool holds no stale
        // image.
        api_->Clear();
        throw PlatformError(errorDomain, 3, "Tesseract could not recognise a text line.");
    }
    LineText line;
    if (char* text = api_->GetUTF8Text()) {
        line.text = halvexTrimmedText(text);
        delete[] text;
    }
    // Restoration runs only for lines with at least two ASCII digits: "-12.5" qualifies, "Buy 1"
    // does not. Marks are restored on the sign-corrected glyphs; restored marks give the text,
    // signs alone rebuild it from the glyphs, and otherwise Tesseract's trimmed text stays.
    if (std::count_if(line.text.begin(), line.text.end(), [](char c) { return c >= '0' && c <= '9'; }) >= 2) {
        const LineInk ink(image);
        std::vector<ReadGlyph> glyphs = glyphsOfLastLine(*api_);
        std::optional<std::vector<ReadGlyph>> withSigns = LostSigns::restored(ink, glyphs);
        if (withSigns) glyphs = std::move(*withSigns);
        if (auto restored = LostNumberMarks::restored(ink, glyphs)) {
            line.text = std::move(*restored);
        } else if (withSigns) {
            line.text = textOf(glyphs);
        }
    }
    // Applied to every line, after any restoration.
    line.text = ChartTextConfusions::repaired(line.text);
    // MeanTextConf is on a 0–100 scale, so 87 becomes 0.87; the clamp keeps the result within 0…1.
    line.confidence = std::clamp(api_->MeanTextConf() / 100.0, 0.0, 1.0);
    api_->Clear();
    return line;
}

TesseractEnginePool& TesseractEnginePool::shared() {
    static auto* pool = new TesseractEnginePool();
    return *pool;
}

// Linear search for an idle engine whose configuration is equal in language, correction flag and
// custom words in order. The lock is released before building a new engine, so slow initialisation
// never blocks other threads.
TesseractEnginePool::Lease TesseractEnginePool::take(const TesseractEngineConfiguration& configuration) {
    {
        std::lock_guard lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if ((*it)->configuration() == configuration) {
                std::unique_ptr<TesseractEngine> engine = std::move(*it);
                idle_.erase(it);
                return Lease(*this, std::move(engine));
            }
        }
    }
    return Lease(*this, std::make_unique<TesseractEngine>(configuration));
}

void TesseractEnginePool::giveBack(std::unique_ptr<TesseractEngine> engine) {
    // A Lease that was moved from holds no engine, and its destructor passes null here.
    if (!engine) return;
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(engine));
    // Keep the most recently used engines; rarely used configurations make way.
    if (idle_.size() > kMaximumIdleEngines) idle_.erase(idle_.begin());
}

}  // namespace halvex::tesseract
