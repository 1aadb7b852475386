#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// The record of an install or uninstall: what the run is about to change, written before it
// changes it, so that the next run can finish or undo a run that was killed half-way
// (app/stopped_run.h). It lives in the registry under
// HKEY_LOCAL_MACHINE\SOFTWARE\Vexa\ZEPHRONIX\Run (64-bit view), a key made with a DACL that
// gives SYSTEM and Administrators alone any access: it outlives the process, and a user without
// administrator rights can neither plant nor change what the next run acts on. Each change is
// one registry call, so the record is never half-written. Its keys are opened without following a
// registry link: a link at either is no record, and goes as a link when the run writes there.
class RunRecord {
public:
    // Lists, each a REG_MULTI_SZ value of the run's key, in the order the entries were added.
    // An install's:
    static constexpr wchar_t kMade[] = L"Made";          // folders, each added before it is made
    static constexpr wchar_t kProbes[] = L"Probes";      // folders in which probe folders are made
    static constexpr wchar_t kStaged[] = L"Staged";      // new files under names of their own (.new)
    static constexpr wchar_t kSwitched[] = L"Switched";  // pairs (AddSwitch, Switches)
    static constexpr wchar_t kPrevious[] = L"Previous";  // the copy that was installed before the run
    // An uninstall's:
    static constexpr wchar_t kToRemove[] = L"ToRemove";    // the DLLs it unregisters and the kept exe
    static constexpr wchar_t kMovedAway[] = L"MovedAway";  // the running kept exe, moved out of its folder
    // An uninstall of the release before kept those two lists in Previous and Staged: a record
    // that such a run left when it was stopped is read with them.

    // Files and folders whose deletion at the next restart the run cancels, each added before it
    // is cancelled.
    static constexpr wchar_t kCancelled[] = L"Cancelled";

    // Starts the record of a run of OPERATION ("install" or "uninstall"), replacing any other.
    // Keys that are there already are given the DACL and owner of a new one first, taken back
    // when they lock administrators out.
    [[nodiscard]] static Expected<RunRecord> Begin(const std::wstring& operation);
    // The record of a run that did not reach its end, if there is one.
    static std::optional<RunRecord> Find();

    std::wstring Operation() const;
    [[nodiscard]] Expected<void> Add(const wchar_t* list, const std::wstring& entry);
    std::vector<std::wstring> Read(const wchar_t* list) const;

    // One switch of the install: a final name, and the roll-back copy (.old) of the file that
    // stood there (empty: nothing stood there).
    struct Switch {
        std::wstring target;
        std::wstring rollBack;
    };
    // Adds a switch to kSwitched, both names in one registry call: a pair is never half-written.
    [[nodiscard]] Expected<void> AddSwitch(const Switch& added);
    // The switches, in the order they were added.
    std::vector<Switch> Switches() const;

    // Copies both class keys of the driver, as they are, into the record; RestoreClassKeys puts
    // them back exactly (a key that was not there is deleted).
    [[nodiscard]] Expected<void> SaveClassKeys();
    [[nodiscard]] Expected<void> RestoreClassKeys();

    // Copies the key at PATH (HKEY_LOCAL_MACHINE, 64-bit view), as it is, into the record under
    // SLOT; RestoreKey puts it back exactly (a key that was not there is deleted), its value LAST
    // (when not null) after all the others. Used for the keys that an install writes for Windows
    // beside the class keys.
    [[nodiscard]] Expected<void> SaveKey(const wchar_t* slot, const wchar_t* path);
    [[nodiscard]] Expected<void> RestoreKey(const wchar_t* slot, const wchar_t* path, const wchar_t* last = nullptr);

    // Marks that the new registration has been read back: from here the run is finished, not
    // undone.
    [[nodiscard]] Expected<void> Commit();
    bool Committed() const;

    // The run has reached its end: the record goes.
    [[nodiscard]] Expected<void> End();

private:
    explicit RunRecord(RegistryKey key) : key_(std::move(key)) {}
    RegistryKey key_;
};

// Lists that last after a run, each a REG_MULTI_SZ value of HKLM\SOFTWARE\Vexa\ZEPHRONIX.
inline constexpr wchar_t kInstalledFolders[] = L"Folders";  // folders that installs made (the --path
                                                            // folder among them), for the uninstall
inline constexpr wchar_t kLeftFiles[] = L"Left";            // files of a run that a program had loaded, left
                                                            // for the restart; every later run tries again
std::vector<std::wstring> LastingList(const wchar_t* name);
// Writes the list; an empty one goes, and the key with it when nothing else is left in it.
[[nodiscard]] Expected<void> SetLastingList(const wchar_t* name, const std::vector<std::wstring>& entries);

std::vector<std::filesystem::path> InstalledFolders();
[[nodiscard]] Expected<void> SetInstalledFolders(const std::vector<std::filesystem::path>& folders);

// Whether the record, the run's key and the lists kept after runs, can be relied on: a Warning
// when anyone but SYSTEM and Administrators owns its keys or may change them, in which case
// nothing in it may be acted on. Nothing there is no failure.
[[nodiscard]] Expected<void> RecordTrusted();

// Deletes the whole record, the lists kept after runs included, as it stands (each key that
// locks administrators out taken back first, each link removed as a link): what a record that
// cannot be relied on gets. Nothing in it is acted on; the folders that its list of folders that
// installs made named are given back, for the run to say that it no longer vouches for them.
[[nodiscard]] Expected<std::vector<std::wstring>> DiscardRecord();

}  // namespace Vexa::Zephronix
