/*
 * Fills the version record, giving each version both as numbers and text.
 */
#include "res/VersionInfo.h"

const VersionInfo kVersionInfo = {
    { 1, 0, 0, 1 },
    { 1, 0, 0, 1 },
    "1, 0, 0, 1",
    "1, 0, 0, 1",
    "NKTO",
    "NKTO.EXE",
    "NKTO MFC ｱﾌﾟﾘｹｰｼｮﾝ",
    "NKTO ｱﾌﾟﾘｹｰｼｮﾝ",
    0x0411,  // Japanese
    1200,    // Unicode
};
