// zm_planted.exe: stands for a program that a user without administrator rights put where the
// utility might start it by mistake (as regsvr32.exe in the current folder or beside the exe).
// It leaves its mark ("<its path>.ran" with its command line, see planted_mark.h) and ends with
// 0, as a tool that claims success would.
#include "planted_mark.h"

int main() {
    LeaveMark(nullptr, GetCommandLineA());
    return 0;
}
