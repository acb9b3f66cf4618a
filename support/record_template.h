// Text that goes into a record's template field (field 0) unchanged.
#pragma once

#include <string>

// The template that the installer formats back into exactly `text`: each "[",
// "]", "{" and "}" becomes the one-character escape "[\x]", so that no part of
// the text is read as a property, a record field, an environment variable or a
// conditional group.
std::u16string EscapeRecordTemplate(const std::u16string& text);
