#pragma once

#include <QString>

namespace mail {

// Makes text that came from a server safe to put on one line of a notification: C0 and C1
// control characters (CR, LF, TAB, NUL, ...) and the Unicode line and paragraph separators
// become a space, and bidirectional embeddings, overrides and isolates are removed, so that
// such text can neither add lines nor reorder the text around it.
QString harmlessText(const QString &text);

} // namespace mail
