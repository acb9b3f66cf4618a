#include "support/record_template.h"

std::u16string EscapeRecordTemplate(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'[' || c == u']' || c == u'{' || c == u'}') {
            out += u"[\\";
            out.push_back(c);
            out.push_back(u']');
        } else {
            out.push_back(c);
        }
    }
    return out;
}
