#pragma once

#include <QString>

namespace dovrek {

// Names for received files. A peer chooses the file name, so it is reduced to
// a single component that can be created on Windows (and here) and that
// cannot point outside the storage directory.
class StoredFileName {
public:
    // The longest stored name, in UTF-8 bytes; NTFS allows 255 UTF-16 units
    // and Linux file systems 255 bytes, so this fits both.
    static constexpr int kMaxBytes = 255;

    // The part of `fileName` after its last "\" or "/", with characters that
    // Windows refuses (control characters, < > : " / \ | ? *) and unpaired
    // surrogates replaced by "_", invisible format characters (bidi controls,
    // zero-width characters) removed, trailing dots and spaces removed, and
    // reserved device names (CON, NUL, COM1, ...) prefixed with "_".
    static QString safeComponent(const QString &fileName);

    // prefix + safeComponent(fileName), shortened to kMaxBytes while keeping a
    // short extension.
    static QString forStorage(const QString &prefix, const QString &fileName);

    // True when `path` names an entry directly inside `dir`.
    static bool isDirectlyInside(const QString &dir, const QString &path);
};

} // namespace dovrek
