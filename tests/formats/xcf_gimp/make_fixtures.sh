#!/usr/bin/env bash
# Makes the GIMP-saved XCF fixtures of this folder once, with GIMP 2.10 in batch mode (its
# batch interface offers no zlib tiles, so those come from ../xcf_fixtures.py):
#   tests/formats/xcf_gimp/make_fixtures.sh
# The files are kept in the tree; the tests read them and need no GIMP. Each image is made of
# crisp rectangles of known colours (listed in xcf_handler_test.cpp) on layers of known names.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
gimp-console -i -d -f -b - <<'SCHEME'
(define (rect-fill image layer x y w h colour)
  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE x y w h)
  (gimp-context-set-foreground colour)
  (gimp-edit-fill layer FILL-FOREGROUND)
  (gimp-selection-none image))

; Two layers: an opaque background with a rectangle, and a 40 x 30 top layer with alpha at
; (5, 4) and half opacity, holding one rectangle (selections are in image coordinates).
; GIMP writes version 0 with legacy layer modes and version 11 with the newer ones.
(define (two-layers base type alpha-type mode file colours)
  (let* ((image (car (gimp-image-new 100 70 base)))
         (bottom (car (gimp-layer-new image 100 70 type "Sub-layer 1" 100 mode)))
         (top (car (gimp-layer-new image 40 30 alpha-type "Sub-layer 2" 50 mode))))
    (gimp-context-set-antialias FALSE)
    (gimp-context-set-feather FALSE)
    (gimp-image-insert-layer image bottom 0 0)
    (gimp-context-set-foreground (car colours))
    (gimp-drawable-fill bottom FILL-FOREGROUND)
    (rect-fill image bottom 10 10 50 30 (cadr colours))
    (gimp-image-insert-layer image top 0 0)
    (gimp-drawable-fill top FILL-TRANSPARENT)
    (gimp-layer-set-offsets top 5 4)
    (rect-fill image top 10 8 20 12 (caddr colours))
    (gimp-image-set-resolution image 72 144)
    (gimp-xcf-save 0 image bottom file file)
    (gimp-image-delete image)))

(two-layers RGB RGB-IMAGE RGBA-IMAGE LAYER-MODE-NORMAL-LEGACY "rgb_legacy.xcf"
            '((200 40 10) (20 180 90) (30 60 250)))
(two-layers RGB RGB-IMAGE RGBA-IMAGE LAYER-MODE-NORMAL "rgb_new.xcf"
            '((200 40 10) (20 180 90) (30 60 250)))
(two-layers GRAY GRAY-IMAGE GRAYA-IMAGE LAYER-MODE-NORMAL-LEGACY "grey_legacy.xcf"
            '((200 200 200) (20 20 20) (120 120 120)))

; Indexed: the RGB image reduced to its own four colours without dithering.
(let* ((image (car (gimp-image-new 100 70 RGB)))
       (layer (car (gimp-layer-new image 100 70 RGB-IMAGE "Sub-layer 1" 100 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-context-set-antialias FALSE)
  (gimp-image-insert-layer image layer 0 0)
  (gimp-context-set-foreground '(200 40 10))
  (gimp-drawable-fill layer FILL-FOREGROUND)
  (rect-fill image layer 10 10 50 30 '(20 180 90))
  (rect-fill image layer 70 40 20 20 '(30 60 250))
  (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 4 FALSE FALSE "")
  (gimp-xcf-save 0 image layer "indexed.xcf" "indexed.xcf")
  (gimp-image-delete image))
(gimp-quit 0)
SCHEME
