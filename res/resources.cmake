# The resources embedded in the program (logo, icons) become C++ sources generated at build time.
set(SICHARO_RESOURCE_SOURCES "")
