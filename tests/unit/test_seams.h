#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/bitness.h"

// What the unit tests do at the test seam's points (core/test_seam.h, implemented for them in
// test_seam_unit.cpp). Each setting holds while its object lives.
namespace ZmTest {

// At each ReachStep, ACTION runs with the step and its path.
class StepAction {
public:
    using Action = std::function<void(const char* step, const std::filesystem::path& path)>;
    explicit StepAction(Action action);
    ~StepAction();
    StepAction(const StepAction&) = delete;
    StepAction& operator=(const StepAction&) = delete;
};

// Opening the class key of BITNESS gives CODE, as a class key that cannot be read would.
class ClassKeyFailure {
public:
    ClassKeyFailure(Vexa::Zephronix::Bitness bitness, unsigned long code);
    ~ClassKeyFailure();
    ClassKeyFailure(const ClassKeyFailure&) = delete;
    ClassKeyFailure& operator=(const ClassKeyFailure&) = delete;

private:
    Vexa::Zephronix::Bitness bitness_;
};

// What the system says of an open log file is changed by CHANGE before the file sink judges it.
class FileInformationChange {
public:
    using Change = std::function<void(std::optional<BY_HANDLE_FILE_INFORMATION>& info)>;
    explicit FileInformationChange(Change change);
    ~FileInformationChange();
    FileInformationChange(const FileInformationChange&) = delete;
    FileInformationChange& operator=(const FileInformationChange&) = delete;
};

}  // namespace ZmTest
