#include "app/verify.h"

#include <optional>
#include <string>
#include <vector>

#include "core/held_file.h"
#include "core/payload.h"
#include "core/text.h"
#include "gate/folder_security.h"
#include "gate/path_gate.h"
#include "listed/path_of_ours.h"
#include "log/logger.h"
#include "registration/class_key.h"
#include "removal/restart_deletions.h"

namespace Vexa::Zephronix {

namespace {

struct Finding {
    std::string file;     // the registered file, when there is one
    std::string problem;  // empty when the build is installed and intact
};

Finding Check(const PayloadFile& payload) {
    const std::string name = WideToUtf8(payload.name.c_str());
    const ClassKeyValues keys = ReadClassKey(payload.bitness);
    if (!keys.server) {
        return {{}, name + " is not registered"};
    }
    const std::optional<std::wstring> path = PathOfOurs(*keys.server, payload.name);
    if (!path) {
        return {{}, "the class key of " + name + " names " + WideToUtf8(keys.server->c_str()) + ", not a file of ours"};
    }
    const std::string shown = WideToUtf8(path->c_str());
    // COM loads the file that InprocServer32 names; the class key's own value alone proves nothing.
    if (!ClassKeyNames(keys, *path)) {
        return {shown, "InprocServer32 of " + name + " does not name " + shown};
    }
    // Only a file that nobody without administrator rights can swap or change, reached through no
    // link, is vouched for; its folders stay held through the comparison.
    const GatedPath gate(*path, GatedPath::Kind::File);
    if (gate.GetFinding() == GatedPath::Finding::Missing) {
        return {shown, "missing: " + shown};
    }
    if (!gate.Passed()) {
        return {shown, gate.ReasonClause() + ": " + shown + gate.Detail()};
    }
    // Compared where the bytes lie in the exe's image, with the file read once.
    const auto bytes = ResourceBytes(payload.name, payload.type);
    if (bytes.HasError()) {
        return {shown, bytes.GetError().message};
    }
    const HeldFile held = HoldAndCompare(*path, bytes.GetValue());
    switch (held.match) {
        case FileMatch::Equal:
            break;
        case FileMatch::Different:
            return {shown, "not the DLL that this exe carries: " + shown};
        case FileMatch::Missing:
            return {shown, "missing: " + shown};
        case FileMatch::Unreadable:
            return {shown, "unreadable: " + shown};
    }
    // The file itself: one that somebody else owns, or may change, is not vouched for whatever
    // its bytes are now.
    switch (JudgeFileSecurity(held.handle.Get())) {
        case FileSecurity::Safe:
            break;
        case FileSecurity::OwnedByOthers:
            return {shown, "owned by somebody else: " + shown};
        case FileSecurity::OthersCanChange:
            return {shown, "users without administrator rights can change it: " + shown};
    }
    if (ChangedAtRestart(*path)) {
        return {shown, "deleted or replaced at the next restart: " + shown};
    }
    return {shown, {}};
}

}  // namespace

bool Verify() {
    std::vector<std::string> files;
    std::string problems;
    for (const PayloadFile& payload : PayloadFiles) {
        const Finding finding = Check(payload);
        files.push_back(finding.file);
        if (!finding.problem.empty()) {
            problems += (problems.empty() ? "" : "; ") + finding.problem;
        }
    }
    if (!problems.empty()) {
        LogFormatted(LogLevel::Info, "Not installed: %s.\n", problems.c_str());
        return false;
    }
    LogFormatted(LogLevel::Info, "Installed and intact: %s and %s\n", files[0].c_str(), files[1].c_str());
    return true;
}

}  // namespace Vexa::Zephronix
