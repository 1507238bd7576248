/*
 * Compares and merges capture configurations one 32-bit word at a time, treating the twelve words
 * as seven parts. Each word is mapped through PartOfWord to the part bit it belongs to.
 * DifferingParts builds a mask of the parts with any changed word, and WithParts copies whole
 * parts from one configuration into another.
 */
#include "device/ConfigurationParts.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace
{

using Words = std::array<DWORD, 12>;

// These checks pin the layout that the word-by-word code depends on. If a field is added, moved or
// resized, the build fails instead of silently misassigning words.
static_assert(sizeof(CaptureConfigurationValues) == sizeof(Words), "the configuration is twelve 32-bit words");
static_assert(offsetof(CaptureConfigurationValues, CaptureType) == 5 * 4, "the shared area is the first six words");
static_assert(offsetof(CaptureConfigurationValues, CaptureOptimization) == 11 * 4, "one word per other value");

// The part each of the twelve words belongs to.
constexpr std::array<unsigned, 12> PartOfWord = {
    ConfigurationPart::SharedArea, ConfigurationPart::SharedArea,      ConfigurationPart::SharedArea,
    ConfigurationPart::SharedArea, ConfigurationPart::SharedArea,      ConfigurationPart::SharedArea,
    ConfigurationPart::ShowCursor, ConfigurationPart::HighlightCursor, ConfigurationPart::CaptureResolutionIndex,
    ConfigurationPart::CaptureFPS, ConfigurationPart::IsPromoUser,     ConfigurationPart::CaptureOptimization,
};

Words wordsOf(const CaptureConfigurationValues& values)
{
    Words words;
    // The bytes are copied as they are, so the comparison below sees every bit of each word,
    // padding included.
    std::memcpy(words.data(), &values, sizeof(words));
    return words;
}

} // namespace

unsigned DifferingParts(const CaptureConfigurationValues& a, const CaptureConfigurationValues& b)
{
    const Words wa = wordsOf(a), wb = wordsOf(b);
    unsigned parts = 0;
    // For example, if words 0 and 7 differ, the result is SharedArea | HighlightCursor, which is 1
    // | 4 = 5.
    for (size_t i = 0; i < wa.size(); ++i)
        if (wa[i] != wb[i])
            parts |= PartOfWord[i];
    return parts;
}

CaptureConfigurationValues WithParts(const CaptureConfigurationValues& base, const CaptureConfigurationValues& from,
                                     unsigned parts)
{
    Words words = wordsOf(base);
    const Words taken = wordsOf(from);
    // Taking SharedArea copies words 0 to 5 together, so a window is never paired with another
    // instance's rectangle.
    for (size_t i = 0; i < words.size(); ++i)
        if ((parts & PartOfWord[i]) != 0)
            words[i] = taken[i];
    CaptureConfigurationValues result;
    std::memcpy(&result, words.data(), sizeof(result));
    return result;
}
