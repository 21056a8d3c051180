// Peg recognition: finds the punched peg holes in a byte mask of a captured sheet (holes set
// with 0x40), pairs or triples them at the expected spacing, and places the drawing so that its
// holes land on the configured pegs. The placement goes into a resample request's three corner
// points and, when asked, into a recognised peg frame. Two peg systems: three holes (a round
// centre hole between two larger side holes) and two holes.
//
// The search's walk record, blob table and candidate list are module state (main thread only;
// the region walk shares one queue).
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ResampleRequest;

// Where a drawing sits on its pegs, in field units: y grows upwards, half the picture height is
// one unit, x uses the same unit corrected by the pixel aspect.
struct PegFrame {
  double peg1_x, peg1_y, peg2_x, peg2_y;  // the two outer pegs
  double centre_x, centre_y;              // the field point the placement keeps
  double up_x, up_y;                      // half-axis from the centre to the top edge's middle
  int32_t field_aspect;                   // 16-bit aspect fraction of the field (8-byte slot)
  int32_t reserved;
};

// One hole pair (or triple, given by its two outer holes) in mask pixels; lower scores are better.
struct PegCandidate {
  int32_t x1, y1, x2, y2;
  int64_t score;
};
constexpr int32_t kPegCandidateMax = 6;
constexpr int32_t kPegBlobMax = 256;

// Kind 1: two holes; any other kind: three holes.
constexpr int32_t kPegKindTwoHoles = 1;

// Finds the pegs in mask (request->source_width x request->source_height bytes; cleaned with a
// majority pass first) and writes the best placement into request's corner points, the target
// picture being request->dest_width x dest_height. `aspect` is the mask's pixel aspect fraction
// (0 or the natural fraction of its size: square pixels). A recognised frame, when given, first
// receives a copy of the reference and then the pegs found. Answers 0 when placed, 8 when no
// candidate was found, 1004 when the reference pegs coincide or its up vector has length 0.
Status peg_recognize(const PegFrame* reference, PegFrame* recognised, ResampleRequest* request, uint8_t* mask,
                     int32_t aspect, int32_t kind);

// The searches over the mask chosen by peg_search_set_mask; each answers the number of
// candidates (0 to 6). a: area factor (120), b: expected hole size in pixels, d2: expected
// squared distance of the holes paired, c: side-hole area ratio in fifths (5), s: diagonal
// spread (20), e: acceptance limit (5000).
int32_t peg_search_three(int64_t a, int64_t b, int64_t d2, int64_t c, int64_t s, int64_t e);
int32_t peg_search_two(int64_t a, int64_t b, int64_t d2, int64_t e);

// The mask the searches walk, with the factors that weight horizontal (l) and vertical (m)
// distances; the mask is marked by the walks.
void peg_search_set_mask(uint8_t* mask, int32_t width, int32_t height, int32_t l, int32_t m);
// The candidate list of the last search, best first.
const PegCandidate* peg_search_candidates(int32_t* count);
