// noop.exe: a Windows program that does nothing; the baseline for process start-up costs.
int main() { return 0; }
