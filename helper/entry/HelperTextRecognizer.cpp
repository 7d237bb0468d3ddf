/*
 * Hands out one recogniser for the whole process, built by a function-local static on the first
 * call.
 */
#include "helper/entry/HelperTextRecognizer.h"

#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"

namespace halvex {

std::shared_ptr<TextRecognizer> halvexHelperTextRecognizer() {
    static const std::shared_ptr<TextRecognizer> recognizer = tesseract::TesseractTextRecognizer::create();
    return recognizer;
}

}  // namespace halvex
