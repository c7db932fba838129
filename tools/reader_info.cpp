// rq71-info: opens a link to a reader and prints what it reports about itself.
//   rq71-info --com N [--baud CODE]      serial (COM N, see RQ71_C_COM<N>)
//   rq71-info --tcp ADDRESS:PORT         the reader's network module
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RQ71_C.h"

namespace {

// Printed to stdout for --help (exit 0) and to stderr before each usage error (exit 2).
void usage(FILE* out) {
    std::fputs(
        "usage: rq71-info --com N [--baud CODE]\n"
        "       rq71-info --tcp ADDRESS:PORT\n"
        "Opens a link to the reader, prints its information and closes the link.\n"
        "COM N is the device named by the environment variable RQ71_C_COM<N>,\n"
        "else /dev/ttyS<N-1>. Baud codes: 0 9600, 1 19200, 2 38400, 4 56000,\n"
        "5 57600 (default), 6 115200.\n",
        out);
}

// Maps the band number worked out in main to a label; anything outside 0 to 4 gives "unknown band"
// instead of reading past the table.
const char* bandName(int band) {
    static const char* names[] = {"User band", "Chinese band2", "US band", "Korean band", "EU band"};
    return band >= 0 && band < 5 ? names[band] : "unknown band";
}

// A channel's frequency is its band's base plus n steps, e.g. band 4, channel 3: 865.1 + 3 × 0.2 =
// 865.7 MHz; an unknown band gives 0.
double channelMHz(int band, int n) {
    static const double base[] = {902.6, 920.125, 902.75, 917.1, 865.1};
    static const double step[] = {0.4, 0.25, 0.5, 0.2, 0.2};
    return band >= 0 && band < 5 ? base[band] + step[band] * n : 0;
}

// Accepts only a whole decimal string from 0 to 65535; empty input, trailing characters such as
// "12a" and negatives fail, and out is then left untouched.
bool parseInt(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 65535) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int com = -1, baud = 5, tcpPort = -1;
    std::string address;
    // A flag whose value is missing or fails parseInt falls through to the last branch and is
    // reported as a bad argument.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--com" && hasValue && parseInt(argv[i + 1], com)) {
            ++i;
        } else if (a == "--baud" && hasValue && parseInt(argv[i + 1], baud)) {
            ++i;
        } else if (a == "--tcp" && hasValue) {
            const std::string v = argv[++i];
            // The port follows the last colon, so "::1:6000" gives address "::1" and port 6000.
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || !parseInt(v.c_str() + colon + 1, tcpPort)) {
                std::fprintf(stderr, "rq71-info: --tcp wants ADDRESS:PORT, got '%s'\n", v.c_str());
                return 2;
            }
            address = v.substr(0, colon);
        } else {
            std::fprintf(stderr, "rq71-info: bad argument '%s'\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    // Exactly one of --com and --tcp must be given; both or neither is a usage error.
    if ((com < 0) == (tcpPort < 0)) {
        usage(stderr);
        return 2;
    }

    // Passed by pointer to the open call and to GetReaderInformation; the address printed is
    // whatever they leave in it.
    unsigned char adr = 0xFF;
    int handle = -1;
    const int rc = com >= 0 ? OpenComPort(com, &adr, baud, &handle)
                            : OpenNetPort(tcpPort, address.data(), &adr, &handle);
    if (rc != 0) {
        std::fprintf(stderr, "rq71-info: open failed with result 0x%02X\n", rc);
        return 1;
    }
    unsigned char version[2], type, flags[2], dmax, dmin, power, scan;
    const int info = GetReaderInformation(&adr, version, &type, flags, &dmax, &dmin, &power, &scan, handle);
    // The link is closed before the result is checked, so a failed information call still releases
    // the handle.
    if (com >= 0) CloseSpecComPort(handle);
    else CloseNetPort(handle);
    if (info != 0) {
        std::fprintf(stderr, "rq71-info: reader information failed with result 0x%02X\n", info);
        return 1;
    }
    // The top two bits of dmax and dmin hold the band's high and low halves, and the lower six
    // bits hold the channel: dmax 0x49 and dmin 0x03 give band 1*4+0 = 4, channels 3 to 9.
    const int band = (dmax >> 6) * 4 + (dmin >> 6);
    std::printf("link          %s\n", com >= 0 ? ("COM" + std::to_string(com)).c_str()
                                              : (address + ":" + std::to_string(tcpPort)).c_str());
    std::printf("address       0x%02X\n", adr);
    std::printf("version       %d.%02d\n", version[0], version[1]);
    std::printf("reader type   0x%02X\n", type);
    std::printf("protocols     %s\n", (flags[0] & 0x02) ? "EPC C1G2 and ISO 18000-6B" : "EPC C1G2");
    std::printf("band          %d (%s)\n", band, bandName(band));
    std::printf("channels      %d (%.3f MHz) to %d (%.3f MHz)\n", dmin & 0x3F, channelMHz(band, dmin & 0x3F),
                dmax & 0x3F, channelMHz(band, dmax & 0x3F));
    std::printf("power         %d dBm\n", power);
    std::printf("scan time     %d x 100 ms\n", scan);
    return 0;
}
