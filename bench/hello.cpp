// The smallest C++ program that prints and waits for a key, as a viewer does at its
// prompt: what a viewer's start-up is measured against.
#include <iostream>

int main() {
    std::cout << "Hello, world" << std::endl;
    std::cin.get();
    return 0;
}
