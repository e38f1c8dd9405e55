// Placeholder until the tour program is written.
int main() { return 0; }
