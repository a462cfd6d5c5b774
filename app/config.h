// The window's choices, kept between starts in the per-user settings store.
#pragma once

#include <QString>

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

    // Fills the record from the store. "Directory" may be missing (empty); a missing or
    // mistyped "SubDirs", "ProtType" or "ProtFormat" gives the defaults for all fields.
    // Stored numbers are taken as they are, even outside the choices of the window.
    // "ExtraChecks", newer than the others, is off when missing or mistyped and changes
    // nothing else.
    void Load();
    // Writes "Directory" as text and the others as 32-bit integers. Failures to write are not
    // reported.
    void Save() const;
};

}  // namespace tarvello::config
