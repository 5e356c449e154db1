// Placeholder until the real host lands.
int main() { return 2; }
