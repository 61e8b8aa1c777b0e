#pragma once

#include <cstdio>

class ReaderConnection;

// `list`: the attached tokens, one `SERIAL<TAB>VERSION<TAB>READER` line each, or with json one line
// [{"reader":…,"serial":…,"version":N},…].
int listDevices(ReaderConnection& reader, FILE* results, bool json);
