// The client's code: it calls the fixture library as any code calls a
// library it links.

extern "C" {
double fixture_mix(int count, ...);
double fixture_wide(int a, int b, int c, int d, int e, int f, double d0, double d1, double d2, double d3,
                    double d4, double d5, double d6, double d7, int g, double d8);
int fixture_init(int seed);
extern long fixture_token;

__attribute__((visibility("default"))) double client_mix() { return fixture_mix(6, 1, 0.5, 2, 0.25, 3, 0.125); }
__attribute__((visibility("default"))) double client_wide() {
  return fixture_wide(1, 2, 3, 4, 5, 6, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 7, 8.5);
}
__attribute__((visibility("default"))) int client_init(int seed) { return fixture_init(seed); }
__attribute__((visibility("default"))) long client_token() { return fixture_token; }
}
