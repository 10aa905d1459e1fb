// The trivial process the start-up measurement compares the reader's start-up with.
int main() { return 0; }
