#pragma once

/*
 * pagefold's PDF writer: a C interface over a small C++ library, meant to be loaded at run time
 * (dlopen + dlsym by these names).
 *
 * Conventions shared by every entry point:
 * - Strings are zero-terminated UTF-8. A length argument of 0 means "zero-terminated"; a
 *   positive length counts bytes. A leading UTF-8 byte order mark (EF BB BF) is ignored.
 * - An empty option list is "". A null pointer counts as an empty string.
 * - Functions that return int return -1 on failure; PDF_get_errmsg then says why. Nothing ever
 *   aborts the process and no C++ exception leaves the library. A failed call leaves the
 *   document as it was, so the caller can go on or end it.
 * - Successful status calls return 1; PDF_load_image and PDF_findfont return a handle >= 0.
 */

#if defined(_WIN32)
#define PDFLIB_API __declspec(dllexport)
#else
#define PDFLIB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One PDF document being written, with its images, fonts and the last error. */
typedef struct PdfHandle PDF;

/* A new handle, or a null pointer when memory is exhausted. */
PDFLIB_API PDF* PDF_new(void);

/* Frees the handle. A document that was begun but not ended is closed as far as its finished
 * pages go: they are written with a valid cross-reference table; an open page is dropped.
 * Without a finished page the file keeps only its header, which no reader accepts. */
PDFLIB_API void PDF_delete(PDF* p);

/* Keys: "errorpolicy" ("return": the only policy this library has), "textformat" ("utf8"),
 * "staticid" ("true"/"false": fixed file identifier and no dates, for reproducible output). */
PDFLIB_API int PDF_set_parameter(PDF* p, const char* key, const char* value);

/* Document information entry (e.g. "Creator", "Author", "Title"), before the document ends. */
PDFLIB_API int PDF_set_info(PDF* p, const char* key, const char* value);

/* Keys, inside a page, for the text shown after the call:
 *   "textrendering"  0 to 7, the PDF text rendering mode; 3 = invisible
 *   "horizscaling"   horizontal scaling in percent (the Tz operator, ISO 32000-1 9.3.4): glyphs
 *                    and advances are stretched (above 100) or squeezed (below) across; above 0
 *                    and at most 10000, default 100 on every page */
PDFLIB_API int PDF_set_value(PDF* p, const char* key, double value);

/* Numbers in option lists are read in C notation ("0.5"; "0,5" is refused) and numbers in the
 * file are written the same way, whatever the process's locale (LC_NUMERIC) is. */

/* Creates (or replaces) the file (len as described above); fails with the system's reason,
 * e.g. "cannot create the file '<name>': Permission denied". No options are defined yet;
 * pass "". */
PDFLIB_API int PDF_begin_document(PDF* p, const char* filename, int len, const char* optlist);

/* Writes the closing objects, then flushes, syncs (regular files) and closes the file; returns 1
 * only when all of that succeeded, so that the caller may then rename or publish the file.
 * Fails with "PDF_end_document: the document has no pages" while no page has been ended (the
 * document stays open for pages to be added). A write, sync or close failure, here or in an
 * earlier call, gives "cannot write to the file '<name>': <system's reason>": after a failed
 * write every call on the document fails with that text, and PDF_end_document (or PDF_delete)
 * closes the unfinished file. */
PDFLIB_API int PDF_end_document(PDF* p, const char* optlist);

/* Page size in units of user space, by default points (1/72 inch); the size may later be
 * changed by PDF_fit_image with "adjustpage". Each side must be finite and, rounded to the six
 * decimals written, lie within 3 to 14400 units (ISO 32000-1 annex C.2); otherwise the call
 * fails with "PDF_begin_page_ext: the page size W x H is outside 3 to 14400 units per side ..."
 * or "... is not finite". Option:
 *   userunit=N   one unit is N/72 inch (the page's /UserUnit, PDF 1.6), N from 0.000001 to
 *                75000 (Adobe's limit); default 1. A larger N gives a larger physical page for
 *                the same size in units. */
PDFLIB_API int PDF_begin_page_ext(PDF* p, double width, double height, const char* optlist);
PDFLIB_API int PDF_end_page_ext(PDF* p, const char* optlist);

/* imagetype: "JPEG", "JPEG2000", "TIFF" or "JBIG2" (case-insensitive). The encoded data is
 * checked and kept as it is; it is written to the file when the image is first placed. Options:
 *   mask        the image, which must be bilevel (JBIG2 or a 1-bit TIFF), becomes a stencil
 *               mask (/ImageMask true, ISO 32000-1 8.9.6.2): placing it paints the current fill
 *               colour (PDF_setcolor) where the image is black and leaves the page as it was
 *               elsewhere
 *   masked=H    the image paints only where the image with handle H is black (/Mask, ISO
 *               32000-1 8.9.6.3); H must have been loaded with "mask", and both must be single
 *               streams (not a TIFF of several strips). The two may differ in pixel size: each
 *               covers the area where the image is placed. H is written to the file now; closing
 *               it afterwards does not affect this image.
 *   page=N      "JBIG2" only: page N (its page association number, from 1) of a JBIG2 file of
 *               several pages; default the file's first page. Fails with "the JBIG2 file
 *               '<name>' has no page N".
 * The segments of a JBIG2 file that belong to no page (a symbol dictionary shared by its pages)
 * go into one JBIG2Globals stream, written once per document: all pages loaded from the same
 * file (or from files with the same such segments) refer to it. */
PDFLIB_API int PDF_load_image(PDF* p, const char* imagetype, const char* filename, int len,
                              const char* optlist);

/* Places the image with its lower left corner at (x, y), in units of the page. Options:
 *   dpi=N or dpi={NX NY}  size from the pixel count at that physical resolution (default 72):
 *                         pixels * 72 / dpi / userunit units
 *   scale=S               further scaling factor
 *   boxsize={W H}         box for fitmethod, in units
 *   fitmethod=nofit|meet|entire   how the image fills the box (meet keeps proportions)
 *   adjustpage            the page becomes exactly as large as x + width, y + height; fails
 *                         with "PDF_fit_image: adjustpage: the page size W x H is outside 3 to
 *                         14400 units per side ..." (nothing changed) when that breaks the
 *                         page size limits of PDF_begin_page_ext */
PDFLIB_API int PDF_fit_image(PDF* p, int image, double x, double y, const char* optlist);
PDFLIB_API int PDF_close_image(PDF* p, int image);

/* encoding must be "unicode"; embed must be 0. "宋体" (and any other name) gives a Chinese
 * (Adobe-GB1) CID font, "Batang" a Korean (Adobe-Korea1) one; neither is embedded. */
PDFLIB_API int PDF_findfont(PDF* p, const char* fontname, const char* encoding, int embed);
PDFLIB_API int PDF_setfont(PDF* p, int font, double fontsize);

/* fstype "fill", "stroke" or "fillstroke"; colorspace "rgb" (c1..c3), "gray" (c1) or
 * "cmyk" (c1..c4). */
PDFLIB_API int PDF_setcolor(PDF* p, const char* fstype, const char* colorspace, double c1,
                            double c2, double c3, double c4);
PDFLIB_API int PDF_set_text_pos(PDF* p, double x, double y);

/* Draws the text at the current text position with the current font and horizontal scaling and
 * moves the position to the end of the text. */
PDFLIB_API int PDF_show(PDF* p, const char* text);

/* The advance of the text (len as described above) in the font at fontsize, in units, at
 * horizontal scaling 100 (multiply by horizscaling / 100 for the advance that PDF_show gives).
 * The widths are the ones the font declares in the file (its W and DW entries): readers place
 * and select the glyphs by them, whatever font they substitute. -1 for a bad font handle or a
 * size that is not positive. Needs no open page. */
PDFLIB_API double PDF_stringwidth(PDF* p, const char* text, int len, int font, double fontsize);

/* The reason for the last failure ("" when nothing failed). Valid until the next call. */
PDFLIB_API const char* PDF_get_errmsg(PDF* p);

#ifdef __cplusplus
}
#endif
