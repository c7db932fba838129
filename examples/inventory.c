/* Opens a link to a reader, prints the reader's information and the EPCs
 * of one inventory, and closes the link.
 *   rq71-example tcp ADDRESS PORT     the reader's network module
 *   rq71-example com N                COM N (the device named by RQ71_C_COM<N>)
 * Exit status 0 when the reader answered both commands. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <RQ71_C.h>
#include <RQ71_C_version.h>

int main(int argc, char** argv) {
    unsigned char adr = 0xFF;
    int handle = -1, rc, serial;
    unsigned char version[2], type, flags[2], dmax, dmin, power, scan;
    unsigned char list[RQ71_REPLY_CAPACITY];
    int total = 0, tags = 0, at, i;

    if (argc == 4 && strcmp(argv[1], "tcp") == 0) {
        serial = 0;
        rc = OpenNetPort(atoi(argv[3]), argv[2], &adr, &handle);
    } else if (argc == 3 && strcmp(argv[1], "com") == 0) {
        serial = 1;
        rc = OpenComPort(atoi(argv[2]), &adr, 5, &handle);
    } else {
        fprintf(stderr, "usage: %s tcp ADDRESS PORT | com N\n", argv[0]);
        return 2;
    }
    printf("RQ71_C %s\n", RQ71_C_VERSION_STRING);
    if (rc != RQ71_OK) {
        fprintf(stderr, "open: result 0x%02X\n", (unsigned)rc);
        return 1;
    }

    rc = GetReaderInformation(&adr, version, &type, flags, &dmax, &dmin, &power, &scan, handle);
    if (rc == RQ71_OK) {
        printf("reader 0x%02X, version %d.%02d, type 0x%02X, %d dBm\n", adr, version[0], version[1], type, power);
        rc = Inventory_G2(&adr, 0, 0, 0, list, &total, &tags, handle);
        /* 0x01: all tags read; 0x02: the scan time ran out; 0xFB: no tag. */
        if (rc == 0x01 || rc == 0x02 || rc == 0xFB) {
            printf("%d tag(s)\n", rc == 0xFB ? 0 : tags);
            for (at = 0; rc != 0xFB && at < total; at += 1 + list[at]) {
                for (i = 1; i <= list[at]; ++i) printf("%02X", list[at + i]);
                printf("\n");
            }
            rc = RQ71_OK;
        } else {
            fprintf(stderr, "inventory: result 0x%02X\n", (unsigned)rc);
        }
    } else {
        fprintf(stderr, "reader information: result 0x%02X\n", (unsigned)rc);
    }
    if (serial) CloseSpecComPort(handle);
    else CloseNetPort(handle);
    return rc == RQ71_OK ? 0 : 1;
}
