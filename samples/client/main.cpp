// The client program. Runs headless by default.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("ge_client: nothing to run yet\n");
    return 0;
}
