#pragma once

class QPlainTextEdit;

namespace wharfside::console {

// Makes a several-line field refuse typing and pasting past `maxChars`, as a line
// field with a maximum length does: what would go past the limit is dropped where it
// was put in.
void refuseTextPast(QPlainTextEdit* edit, int maxChars);

} // namespace wharfside::console
