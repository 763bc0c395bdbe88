/*
 * Turns a message kind number into the address of its build-time picture; the pictures are shared
 * constants, so callers neither copy nor free them.
 */
#include "firmware/screens/MessageIcons.hpp"

// Packed from firmware/screens/data at build time.
extern const GuiBitmap IconError;
extern const GuiBitmap IconConfirmation;
extern const GuiBitmap IconWarning;
extern const GuiBitmap IconInformation;

const GuiBitmap* MessageIcon(uint32_t kind) {
    switch (kind) {
        case 0:
            return &IconError;
        case 1:
            return &IconConfirmation;
        case 2:
            return &IconWarning;
        case 3:
            return &IconInformation;
        // Kinds from 4 upwards end here, so a caller must test for null before using the result.
        default:
            return nullptr;
    }
}
