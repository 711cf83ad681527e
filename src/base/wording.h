// The words of the report that differ between the builds, chosen once
// (platform/config.h): the DOS program speaks of the default directory, its
// disk and clusters and of KOVA.EXE; the Linux program of a directory, its
// file system and blocks. The line shapes and the numbers are the same.
#ifndef KOVA_BASE_WORDING_H
#define KOVA_BASE_WORDING_H

#include "platform/config.h"

namespace kova {

struct Wording {
    const char* DirectoryLead;   // before the directory
    const char* UsesTail;        // after the bytes it uses
    const char* DriveLead;       // before the drive's name
    const char* DriveHas;        // between the drive's name and its size
    const char* FreeTail;        // after its free bytes
    const char* ClusterLead;     // before the cluster size
    const char* ClusterTail;     // after it
    const char* CouldFreeLead;   // before what the run could free at most
    const char* CouldFreeTail;   // after it
    const char* RedirectedText;  // the final line of code 11
};

constexpr Wording kDosWording = {
    ">>> Default directory : ",
    " bytes, ",
    ">>> Disk ",
    ": has ",
    " are free. ",
    ">>> The default disk has ",
    " bytes per cluster.",
    ">>> KOVA could free up to ",
    " bytes. ",
    ">>> Error: output cannot be redirected with parameters \"?\" or \"@\" ",
};

constexpr Wording kLinuxWords = {
    ">>> Directory ",
    " bytes,",
    ">>> File system ",
    " has ",
    " are free.",
    ">>> The file system has ",
    " bytes per block.",
    ">>> kova could free up to ",
    " bytes.",
    ">>> Error: output cannot be redirected with parameter \"@\" ",
};

inline constexpr const Wording& kWords = kLinuxWording ? kLinuxWords : kDosWording;

}  // namespace kova

#endif
