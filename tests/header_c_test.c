/* RQ71_C.h as a C99 program sees it, built with -std=c99 -pedantic: the
 * plain exports link with C linkage and answer, the version macros agree
 * with the build. header_cxx_test.cpp builds the same program as C++11,
 * where the low-level and sample items are visible too. */
#include <stdio.h>
#include <string.h>

#include "RQ71_C.h"
#include "RQ71_C_version.h"

#if !RQ71_C_VERSION_AT_LEAST(1, 0, 0) || RQ71_C_VERSION_AT_LEAST(RQ71_C_VERSION_MAJOR + 1, 0, 0)
#error "RQ71_C_VERSION_AT_LEAST disagrees with the version"
#endif

static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    unsigned char adr = 0xFF;
    int handle = 1234;
    char ip[] = "127.0.0.1";
    char version[32];

    /* Both refused before anything is opened or sent. */
    expect(OpenNetPort(80, ip, &adr, &handle) == RQ71_INVALID_HANDLE, "OpenNetPort outside the TCP range");
    expect(handle == 1234, "outputs untouched");
    expect(SetRelay(&adr, 0, 300) == RQ71_INVALID_HANDLE, "a command on a handle outside both ranges");
    expect(CloseComPort() == RQ71_OK, "CloseComPort with nothing open");

    expect(strcmp(RQ71_C_VERSION_STRING, RQ71_EXPECT_VERSION) == 0, "RQ71_C_VERSION_STRING");
    snprintf(version, sizeof version, "%d.%d.%d", RQ71_C_VERSION_MAJOR, RQ71_C_VERSION_MINOR,
             RQ71_C_VERSION_PATCH);
    expect(strcmp(version, RQ71_EXPECT_VERSION) == 0, "the version numbers");
    expect(RQ71_C_VERSION == RQ71_C_VERSION_NUMBER(RQ71_C_VERSION_MAJOR, RQ71_C_VERSION_MINOR, RQ71_C_VERSION_PATCH),
           "RQ71_C_VERSION");
    expect(RQ71_C_VERSION_NUMBER(1, 2, 3) == 10203, "RQ71_C_VERSION_NUMBER");

#ifdef __cplusplus
    {
        unsigned char frame[7] = {0x04, 0xFF, 0x21, 0, 0, 0, 0};
        GetCRC(frame, 3);
        expect(frame[3] == 0x19 && frame[4] == 0x95, "GetCRC");
        expect(CheckCRC(frame, 5) == RQ71_OK, "CheckCRC");
        expect(fnTZQ3307() == 42, "fnTZQ3307");
        CTZQ3307 a, b;
        expect(&(a = b) == &a, "CTZQ3307::operator=");
    }
#endif

    printf("RQ71_C %s: %s\n", RQ71_C_VERSION_STRING, failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
