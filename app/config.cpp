/*
 * Keeps the window's choices in QSettings, one key per field. Load resets the record, reads the
 * required values into optionals and assigns them once all have proved good, so a bad one leaves
 * the defaults and not a mixture. ReadInt and ReadText report a value of the wrong kind as
 * nullopt, and Save writes the kinds they accept. AddRecentDir changes the list in memory; it
 * reaches the store with the next Save.
 */
#include "app/config.h"

#include <QSettings>
#include <QVariant>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tarvello::config {

namespace {

// Load and Save share these keys: renaming one makes the values already stored under the old name
// read as missing.
constexpr char DirectoryName[] = "Directory";
constexpr char SubDirsName[] = "SubDirs";
constexpr char ProtTypeName[] = "ProtType";
constexpr char ProtFormatName[] = "ProtFormat";
constexpr char ExtraChecksName[] = "ExtraChecks";
constexpr char RecentDirsName[] = "RecentDirs";

// A stored 32-bit integer. The registry hands over a DWORD; a settings file holds only text,
// which must then be a plain decimal number ("1 ", "true" and "0x1" are not).
std::optional<int> ReadInt(const QSettings& settings, const char* name) {
    const QVariant value = settings.value(QLatin1String(name));
    switch (value.typeId()) {
        case QMetaType::Int:
            return value.toInt();
        case QMetaType::UInt:
            // A DWORD is unsigned; the cast keeps its bits, so 0xFFFFFFFF comes back as the -1 it
            // was stored from.
            return static_cast<int>(static_cast<std::int32_t>(value.toUInt()));
#ifndef Q_OS_WIN
        case QMetaType::QString: {
            const QByteArray text = value.toString().toLatin1();
            int number = 0;
            const char* end = text.constData() + text.size();
            // from_chars skips no blanks and ignores the locale. "12a" stops at "a", short of the
            // end, and "2147483648" sets the error, so both are refused; "-5" passes.
            const auto [stop, error] = std::from_chars(text.constData(), end, number);
            if (text.isEmpty() || error != std::errc() || stop != end) return std::nullopt;
            return number;
        }
#endif
        default:
            return std::nullopt;
    }
}

// A missing text reads as empty; a value of another kind fails.
std::optional<QString> ReadText(const QSettings& settings, const char* name) {
    const QVariant value = settings.value(QLatin1String(name));
    if (!value.isValid()) return QString();
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

// A list of texts; a single text is a list of one (a settings file stores a list of one so).
QStringList ReadTextList(const QSettings& settings, const char* name) {
    const QVariant value = settings.value(QLatin1String(name));
    if (value.typeId() == QMetaType::QString) return {value.toString()};
    if (value.typeId() != QMetaType::QStringList) return {};
    QStringList list = value.toStringList();
    // Empty entries go before the cut, so they take none of the places.
    list.removeAll(QString());
    return list.mid(0, TConfig::MaxRecentDirs);
}

}  // namespace

void TConfig::AddRecentDir(const QString& folder) {
    // Removing first makes a known folder move instead of appearing twice: adding C to A, B, C
    // gives C, A, B. Texts are compared exactly, letter case included.
    RecentDirs.removeAll(folder);
    RecentDirs.prepend(folder);
    while (RecentDirs.size() > MaxRecentDirs) RecentDirs.removeLast();
}

void TConfig::Load() {
    *this = TConfig();
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QLatin1String(Organization), QLatin1String(Application));
    const std::optional<QString> directory = ReadText(settings, DirectoryName);
    const std::optional<int> subDirs = ReadInt(settings, SubDirsName);
    const std::optional<int> protType = ReadInt(settings, ProtTypeName);
    const std::optional<int> protFormat = ReadInt(settings, ProtFormatName);
    // Assigned ahead of the check, so the list survives the early return below.
    RecentDirs = ReadTextList(settings, RecentDirsName);
    if (settings.status() != QSettings::NoError || !directory || !subDirs || !protType ||
        !protFormat) {
        return;
    }
    Directory = *directory;
    SubDirs = *subDirs != 0;
    ProtType = *protType;
    ProtFormat = *protFormat;
    const std::optional<int> extraChecks = ReadInt(settings, ExtraChecksName);
    ExtraChecks = extraChecks && *extraChecks != 0;
}

void TConfig::Save() const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(Organization),
                       QLatin1String(Application));
    settings.setValue(QLatin1String(DirectoryName), Directory);
    // Flags go out as 0 or 1 because ReadInt accepts no boolean.
    settings.setValue(QLatin1String(SubDirsName), SubDirs ? 1 : 0);
    settings.setValue(QLatin1String(ProtTypeName), ProtType);
    settings.setValue(QLatin1String(ProtFormatName), ProtFormat);
    settings.setValue(QLatin1String(ExtraChecksName), ExtraChecks ? 1 : 0);
    settings.setValue(QLatin1String(RecentDirsName), RecentDirs);
    settings.sync();
}

}  // namespace tarvello::config
