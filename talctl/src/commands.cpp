// The subcommand table: what "talctl --help" lists and "talctl COMMAND --help" prints.
#include "commands.h"

namespace talctl {

namespace {

// Holds the static table that ties a command's name to its help texts, its options and the
// function that runs it. Option specs are grouped into arrays, and the rows of kCommands refer to
// those arrays and to the Run functions. No value is checked here: a spec gives an option's name
// and whether a value follows it, and the Run function reads and judges that value through
// CommandLine. Everything is constexpr with static storage, so the views and spans that Commands()
// hands out stay valid for the whole run.
constexpr OptionSpec kHelp = {"--help", false};
constexpr OptionSpec kJson = {"--json", false};
// True means a value follows, as in "--source face"; the two flags above are false and count by
// their presence alone.
constexpr OptionSpec kSource = {"--source", true};

// Shared by list-devices, list-formats and info, so a change here reaches all three.
constexpr OptionSpec kInfoOptions[] = {kHelp, kJson};
// Shared by list-controls and get, which both work on the controls of one selected camera.
constexpr OptionSpec kControlOptions[] = {kHelp, kJson, kSource};
constexpr OptionSpec kSetOptions[] = {kHelp, kSource};
// A spec cannot say that an option is required, so RunCapture itself throws UsageError when -o is
// missing or empty. Combinations are judged there too: "-o a.jpg --format rgb24" fits this list,
// yet is refused because a .jpg file holds only the compressed still.
constexpr OptionSpec kCaptureOptions[] = {
    kHelp, kSource, {"--format", true}, {"--resolution", true}, {"-o", true}};
constexpr OptionSpec kIrisOptions[] = {kHelp,
                                       kJson,
                                       {"--eyes", true},
                                       {"--timeout", true},
                                       {"-o", true},
                                       {"--record", false},
                                       {"--record-type", true},
                                       {"--record-format", true}};
// No --source either: the input is a record file named as an operand, not a camera.
constexpr OptionSpec kRecordOptions[] = {kHelp, kJson, {"--extract", true}};
constexpr OptionSpec kStreamOptions[] = {kHelp, kJson, kSource, {"--seconds", true}};

// Each row follows the field order of Command. Name, summary and usage are all string_view, so
// swapping two of them still compiles and shows only at run time. A summary has no newline, while
// every usage line ends in one. The usage texts repeat facts kept elsewhere, such as the 30 s of
// kDefaultTimeoutSeconds in iris.cpp and the endings in kStillFiles of capture.cpp, and have to
// change along with them.
constexpr Command kCommands[] = {
    {"list-devices", "every camera the library can open, with serial number and transport",
     "usage: talctl list-devices [--json]\n"
     "One line for each camera the library can open now: its serial number, the transport that\n"
     "reaches it (usb or vcam), its USB ids, maker and product. USB cameras come first, as the\n"
     "library tries them; a camera another program holds is not listed. --serial S on any\n"
     "command picks the camera with serial number S.\n",
     kInfoOptions, RunListDevices},
    {"list-formats", "the formats and sizes each camera delivers",
     "usage: talctl list-formats [--json]\n"
     "For the iris and the face camera: the sensor's size (capture --resolution takes any even\n"
     "width and height within it), the still formats of capture --format, and the resolution\n"
     "ids of capture --resolution the sensor holds.\n",
     kInfoOptions, RunListFormats},
    {"info", "the camera's identity and versions",
     "usage: talctl info [--json]\n"
     "The camera's maker, product, serial number, USB ids, hardware, firmware, driver and\n"
     "library versions, sensor sizes and nominal distance.\n",
     kInfoOptions, RunInfo},
    {"list-controls", "every control with its id, name, access, range, default and value",
     "usage: talctl list-controls [--source iris|face] [--json]\n"
     "Every control of the camera's catalogue: id, name, r (readable) and w (writable), the\n"
     "values it takes (0..3000/10: 0 to 3000 in steps of 10) and its default where the camera\n"
     "or the viewer's controls dialog defines them, and the current value on the selected\n"
     "camera (iris unless --source says otherwise). Controls whose reading changes the camera\n"
     "are listed without a value.\n",
     kControlOptions, RunListControls},
    {"get", "read controls by name or id",
     "usage: talctl get [--source iris|face] [--json] NAME|ID...\n"
     "Reads each control; texts are shown as text. A write-only control is refused with exit\n"
     "status 2 before the camera is opened.\n",
     kControlOptions, RunGet},
    {"set", "write controls",
     "usage: talctl set [--source iris|face] NAME=VALUE...\n"
     "Writes each control in order (decimal or 0x-hexadecimal values) and stops at the first\n"
     "the library refuses. A read-only control, or a value outside the control's range (see\n"
     "list-controls), is refused with exit status 2 before anything is written. The camera\n"
     "keeps the values until it is closed when talctl ends.\n",
     kSetOptions, RunSet},
    {"capture", "one still to a BMP, PNG or JPEG file",
     "usage: talctl capture [--source iris|face] [--format rgb24|rgb565|gray8|jpeg]\n"
     "                      [--resolution ID|WxH] -o FILE\n"
     "Takes one still with the viewer's settings of that camera and writes it to FILE in the\n"
     "format its name ends in: .bmp, .png (grey stays grey, colour becomes 8-bit RGB) or .jpg\n"
     "(also .jpeg), the camera's compressed still, which --format jpeg asks for and a .jpg name\n"
     "implies; any other ending is refused. Without options: the viewer's still mode (iris:\n"
     "the 2560x720 gray8 strip; face: 640x480 rgb24). ID is one of the viewer's\n"
     "resolutions: 1, 3, 4, 6, 8, 9, 11, 12, 14 (the library's) or 259..264 (bands of the\n"
     "iris sensor; 262 is the 2560x720 strip); WxH a size of the whole field of view, of an\n"
     "even width and within the camera's sensor (exit status 2 otherwise).\n",
     kCaptureOptions, RunCapture},
    {"iris", "wait for the subject, then save both irises",
     "usage: talctl iris [--eyes left|right|both] [--timeout S] [-o DIR] [--json]\n"
     "                   [--record [--record-type vga|cropped] [--record-format jp2|png|raw]]\n"
     "Applies the viewer's iris settings, runs the iris preview with automatic acquisition,\n"
     "and when the camera signals the subject ready takes the dual strip, cuts the irises out\n"
     "and saves them in DIR (default: the current folder) as Iris_<time>_Right.bmp and\n"
     "Iris_<time>_Left.bmp, printing \"saved <path>\" and the quality figures of each eye.\n"
     "--record also writes the eyes as one standard iris record, Iris_<time>.iir: 640x480\n"
     "(vga, the default) or the iris with its margins (cropped) images, lossless JPEG 2000\n"
     "(jp2, the default), PNG or raw, with each eye's overall quality score.\n"
     "Gives up with exit status 1 after S seconds (default 30) without both eyes.\n",
     kIrisOptions, RunIris},
    {"record", "read an iris record, extract its images",
     "usage: talctl record FILE.iir [--json] [--extract DIR]\n"
     "Prints the headers and quality scores of a standard iris record and, with --extract,\n"
     "writes its images into DIR as <stem>_<position>_<eye>.jp2|png|raw (its place in the\n"
     "record), each written whole; a name there that is a link, a folder, a device or another\n"
     "user's file is refused before anything is written. What is no record is refused with its\n"
     "reason on one line and exit status 2: a missing file, a folder, a device or pipe, a wrong\n"
     "identifier or version, a certification flag other than 0, lengths that disagree, a record\n"
     "cut short, an image of no bytes, or a claimed length past 64 MiB (nothing more is read).\n",
     kRecordOptions, RunRecord},
    {"stream", "frame rate, level, distance and readiness of the live preview",
     "usage: talctl stream [--source iris|face] [--seconds N] [--json]\n"
     "Runs the camera's preview with the viewer's settings for N seconds (default 10) and\n"
     "prints twice a second the frame rate, the mean level, the subject's distance, whether\n"
     "automatic acquisition is ready, and the capture button; with --json one JSON document a\n"
     "line: seconds, framesPerSecond, meanLevel, distanceMm, ready, buttonPressed.\n",
     kStreamOptions, RunStream},
};

}  // namespace

std::span<const Command> Commands() {
  // The span takes its length from the array, so a new row needs no count updated. The table
  // itself is local to this file, and other files reach it through this function.
  return kCommands;
}

}  // namespace talctl
