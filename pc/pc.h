/* The stand-in PC: what the library and its programs reach of the machine.
 *
 * A VGA adapter (frame buffer, DAC ports 0x3C7 to 0x3C9, input status port 0x3DA),
 * the BIOS video service, the text console, the keyboard (port 0x60 and its state),
 * the BIOS timer and the mouse driver. The adapter is a software model that a display
 * front end shows; the same calls would drive the real hardware. */
#ifndef PINCEL_PC_H
#define PINCEL_PC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The mode 0x13 frame buffer, the memory at segment 0xA000. */
extern unsigned char pc_vga_memory[64000];

/* The registers an interrupt service takes and gives back (the mouse driver, the BIOS). */
typedef struct {
    uint16_t ax, bx, cx, dx;
} pc_regs;

/* I/O ports. */
void pc_outb(uint16_t port, uint8_t value);
uint8_t pc_inb(uint16_t port);

/* BIOS video service, interrupt 0x10, with AH and AL as given. */
void pc_int10(uint8_t ah, uint8_t al);
/* The same with the registers, AH the function: 00h set mode AL; 02h set the cursor to row DH,
 * column DL; 03h read it into DH, DL; 09h write character AL CX times at the cursor in colour
 * BL, 0Ah the same in the last colour 09h had; 0Eh teletype AL in colour BL; 0Fh read the mode
 * into AL, the columns into AH. Mode 0x13 has 40 x 25 characters of 8 x 8 pixels. */
void pc_int10_regs(pc_regs *r);

/* Text console. Texts are in code page 437. */
void pc_clrscr(void);                  /* clear the text screen, cursor to the top left */
int pc_printf(const char *format, ...) /* to standard output; in mode 0x13 to the screen */
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int pc_getch(void); /* one key, no echo; cursor and function keys come as two */

/* Keyboard, beside pc_getch. Port 0x60 (pc_inb) reads the last key event's scan code:
 * the make code on a press, with bit 7 set on a release, 0 before any key. */
int pc_kbhit(void); /* 1 when pc_getch would return at once, else 0; never waits */
/* 1 while the key of this set-1 make code is held (0x01 Esc, 0x48 up...). */
int pc_keydown(uint8_t scancode);

/* Time: BIOS timer ticks since the program started, 1193182 / 65536 a second (about 18.2). */
uint32_t pc_ticks(void);

/* The mouse driver, interrupt 0x33: AX, BX, CX, DX in and out. */
void pc_int33(pc_regs *r);

#ifdef __cplusplus
}
#endif

#endif /* PINCEL_PC_H */
