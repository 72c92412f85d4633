// The stand-in core is laid out in this folder; see README.md.
extern "C" __attribute__((visibility("default"))) int qs_core_placeholder() { return 0; }
