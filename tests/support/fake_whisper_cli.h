#pragma once

// A stand-in for the user's own whisper-cli: a shell script that answers
// --help as the real program does, on standard error, with the options the
// engine runs it with.

namespace FakeWhisperCli {

inline constexpr const char* kHelpLines =
    "usage: whisper-cli [options] file0 file1 ...\n"
    "supported audio formats: flac, mp3, ogg, wav\n"
    "\n"
    "options:\n"
    "  -h,        --help              [default] show this help message and exit\n"
    "  -l LANG,   --language LANG     [en     ] spoken language ('auto' for auto-detect)\n"
    "  -otxt,     --output-txt        [false  ] output result in a text file\n"
    "  -oj,       --output-json       [false  ] output result in a JSON file\n"
    "  -nt,       --no-timestamps     [false  ] do not print timestamps\n"
    "  -m FNAME,  --model FNAME       [models/ggml-base.en.bin] model path\n"
    "  -f FNAME,  --file FNAME        [       ] input audio file path\n";

inline constexpr const char* kScriptHead = "#!/bin/sh\ncat >&2 <<'HELP'\n";
inline constexpr const char* kScriptTail = "HELP\nexit 0\n";

}  // namespace FakeWhisperCli
