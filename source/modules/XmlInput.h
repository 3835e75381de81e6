#pragma once

#include <juce_core/juce_core.h>

namespace trivanta::xmlinput
{

/** True when every character of the text is written in the fewest UTF-8
    bytes it needs. JUCE's UTF-8 check lets an overlong form through, and its
    string copies, which write each character anew, then overrun their
    buffers: such text must never reach them. */
bool isInShortestForms (const juce::String& text);

/** True when the text holds none of what JUCE 7.0.5's XML parser mishandles:
    a document type declaration, whose entities it expands without bound (120
    bytes of them made it allocate past a gigabyte); a processing instruction
    inside an element, where it loops for ever ("<V><?p?>a</V>"); a reference
    cut short ("&#x1" at the end, or "&<a>&#x;", whose name it parses as
    markup), where it reads past the end of the text. An XML declaration may
    open the text; no other "<?" may follow, and every '&' must start a whole
    reference ("&name;", "&#123;" or "&#x1F;"). Documents we read from outside
    (saved states, the version document) have none of these. */
bool avoidsParserFaults (const juce::String& text);

} // namespace trivanta::xmlinput
