#include "StateBlob.h"

#include "FactoryPrograms.h"
#include "XmlInput.h"

#include <charconv>
#include <cmath>

namespace trivanta::state
{

namespace
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // "VC2!" little-endian

    // Far above any state written (about 3 KB for the strip's 62 values).
    constexpr int maxStateBytes = 64 * 1024;

    /** The number of '=' signs in the first element's start tag, outside
        quoted values: JUCE's parser stops at a value without quotes and keeps
        the attributes before it without reporting an error, so a damaged
        element shows as fewer attributes than this. */
    int assignmentsInStartTag (const juce::String& text)
    {
        auto p = text.getCharPointer();

        // Past an XML declaration, processing instructions and comments.
        for (;;)
        {
            while (! p.isEmpty() && *p != '<')
                ++p;

            if (p.isEmpty() || (p[1] != '?' && p[1] != '!'))
                break;

            ++p;
        }

        int count = 0;
        juce::juce_wchar quote = 0;

        for (; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '=')
            {
                ++count;
            }
            else if (c == '>')
            {
                break;
            }
        }

        return count;
    }

    /** The number of element start tags ('<' before a name), declaration,
        comments and end tags aside. */
    int elementStartsIn (const juce::String& text)
    {
        int count = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() == '<' && juce::CharacterFunctions::isLetter (*p))
                ++count;

        return count;
    }

    [[maybe_unused]] bool isIdentifierText (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
    }
} // namespace

juce::String formatValue (double value)
{
    // to_chars is independent of the host's C locale, unlike printf.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 20);
    return juce::String (text, (size_t) (result.ptr - text));
}

void writeBlob (const juce::String& tag, const Attributes& attributes, juce::MemoryBlock& dest)
{
    jassert (isIdentifierText (tag));

    juce::String xml;
    xml.preallocateBytes (64 + attributes.size() * 40);
    xml << "<" << tag << " Version=\"" << JucePlugin_VersionString << "\"";

    for (const auto& [name, value] : attributes)
    {
        // Identifiers are fixed ASCII words, so nothing needs escaping.
        jassert (isIdentifierText (name));
        xml << " " << name << "=\"" << formatValue (value) << "\"";
    }

    xml << "/>";

    const auto utf8 = xml.toUTF8();
    const auto length = (juce::uint32) utf8.sizeInBytes() - 1; // without the terminator

    dest.reset();
    juce::MemoryOutputStream out (dest, false);
    out.writeInt ((int) magicXmlNumber);
    out.writeInt ((int) length);
    out.write (utf8.getAddress(), length);
    out.writeByte (0);
}

std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes, const juce::String& tag)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = (juce::uint32) (sizeInBytes - 8);
    auto length = (int) juce::jmin (declared, available);

    // A text written with its terminator inside the declared length is fine.
    while (length > 0 && bytes[8 + length - 1] == 0)
        --length;

    // A state is a few kilobytes: anything far longer is not read at all.
    if (length <= 0 || length > maxStateBytes || ! juce::CharPointer_UTF8::isValidString (bytes + 8, length))
        return {};

    // JUCE's parser forgives some malformed text and compares tags without
    // regard to case: neither is good enough to overwrite a session with.
    const auto text = juce::String::fromUTF8 (bytes + 8, length);

    if (! text.trimEnd().endsWithChar ('>')) // cut off before the element closes
        return {};

    // A state is one element without children. Text that could hang or
    // overrun JUCE's parser, or nest elements as deep as its recursion goes,
    // never reaches it: a crafted preset or session must not take the host down.
    if (! xmlinput::isInShortestForms (text) || ! xmlinput::avoidsParserFaults (text) || elementStartsIn (text) != 1)
        return {};

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty() || element->getTagName() != tag
        || element->getNumAttributes() != assignmentsInStartTag (text))
        return {};

    return element;
}

std::optional<float> readParameterValue (const juce::XmlElement& element, const juce::String& name)
{
    if (! element.hasAttribute (name))
        return {};

    const auto text = element.getStringAttribute (name).trim().toStdString();

    if (text.empty())
        return {};

    double value = 0.0;
    const auto* first = text.data();
    const auto* last = text.data() + text.size();

    if (*first == '+') // written by some XML tools; from_chars does not take it
        ++first;

    const auto result = std::from_chars (first, last, value);

    if (result.ec != std::errc() || result.ptr != last || ! std::isfinite (value))
        return {};

    return (float) juce::jlimit (0.0, 1.0, value);
}

std::optional<int> readProgram (const juce::XmlElement& element)
{
    const auto text = element.getStringAttribute (programAttribute).trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 2)
        return {};

    const int program = text.getIntValue();
    return program < numFactoryPrograms ? std::optional<int> (program) : std::nullopt;
}

void writeParameters (const juce::String& tag, int count, const IdentifierOf& identifierOf,
                      const std::function<float (int index)>& valueOf, juce::MemoryBlock& dest,
                      std::optional<int> program)
{
    Attributes attributes;
    attributes.reserve ((size_t) count + 1);

    for (int i = 0; i < count; ++i)
        attributes.emplace_back (identifierOf (i), (double) valueOf (i));

    if (program.has_value())
        attributes.emplace_back (programAttribute, (double) *program);

    writeBlob (tag, attributes, dest);
}

bool readParameters (const void* data, int sizeInBytes, const juce::String& tag, int count,
                     const IdentifierOf& identifierOf, const std::function<void (int index, float value)>& setValue,
                     const std::function<void (int program)>& restoreProgram)
{
    const auto element = readBlob (data, sizeInBytes, tag);

    if (element == nullptr)
        return false;

    // The program first: the values saved with it are the ones the session
    // had, edits after the program included, and go over it.
    if (const auto program = readProgram (*element); program && restoreProgram)
        restoreProgram (*program);

    for (int i = 0; i < count; ++i)
        if (const auto value = readParameterValue (*element, identifierOf (i)))
            setValue (i, *value);

    return true;
}

} // namespace trivanta::state
