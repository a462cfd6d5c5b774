// The window's choices, kept between starts in the per-user settings store.
#pragma once

#include <QString>
#include <QStringList>

namespace tarvello::config {

// QSettings names: the registry key "\Software\QZ\Tarvello" of the current user on Windows,
// the user's "QZ/Tarvello.conf" elsewhere.
inline constexpr char Organization[] = "QZ";
inline constexpr char Application[] = "Tarvello";

struct TConfig {
    QString Directory;         // folder that holds the report files
    bool SubDirs = false;      // include subfolders
    int ProtType = 0;          // 0 short, 1 full
    int ProtFormat = 0;        // 0 HTML, 1 spreadsheet
    bool ExtraChecks = false;  // the summary, check digits and deadlines
    // The folders of the last runs, the latest first; at most MaxRecentDirs.
    QStringList RecentDirs = {};

    static constexpr int MaxRecentDirs = 8;

    // Puts a folder first among RecentDirs, dropping an older mention and the oldest beyond
    // MaxRecentDirs.
    void AddRecentDir(const QString& folder);

    // Fills the record from the store. "Directory" may be missing (empty); a missing or
    // mistyped "SubDirs", "ProtType" or "ProtFormat" gives the defaults for all fields.
    // Stored numbers are taken as they are, even outside the choices of the window.
    // "ExtraChecks", newer than the others, is off when missing or mistyped and changes
    // nothing else. "RecentDirs" (a list of texts) is read on its own: missing or mistyped, it
    // is empty.
    void Load();
    // Writes "Directory" as text and the others as 32-bit integers, then "RecentDirs".
    // Failures to write are not reported.
    void Save() const;
};

}  // namespace tarvello::config
