#include "XmlInput.h"

namespace trivanta::xmlinput
{

namespace
{
    bool isNameCharacter (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_';
    }

    bool referencesAreWhole (juce::String::CharPointerType p)
    {
        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '&')
                continue;

            const bool numeric = *p == '#';
            const bool hex = numeric && (p[1] == 'x' || p[1] == 'X');
            p += numeric ? (hex ? 2 : 1) : 0;

            int length = 0;
            for (; ! p.isEmpty() && *p != ';'; ++p, ++length)
            {
                const auto c = *p;
                const bool fits = hex       ? juce::CharacterFunctions::getHexDigitValue (c) >= 0
                                  : numeric ? (c >= '0' && c <= '9')
                                            : isNameCharacter (c);
                if (! fits)
                    return false;
            }

            if (length == 0 || p.isEmpty())
                return false;
        }

        return true;
    }
} // namespace

bool isInShortestForms (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto* start = p.getAddress();
        const auto c = p.getAndAdvance();
        if ((size_t) (p.getAddress() - start) != juce::CharPointer_UTF8::getBytesRequiredFor (c))
            return false;
    }

    return true;
}

bool avoidsParserFaults (const juce::String& text)
{
    const auto afterDeclaration = text.trimStart().startsWith ("<?xml")
                                    ? text.fromFirstOccurrenceOf ("?>", false, false)
                                    : text;

    return ! text.containsIgnoreCase ("<!DOCTYPE")
        && ! afterDeclaration.contains ("<?")
        && referencesAreWhole (text.getCharPointer());
}

} // namespace trivanta::xmlinput
