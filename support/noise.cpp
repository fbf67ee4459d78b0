// Simplex noise in one to four dimensions over the classic 256-entry permutation.
//
// Each corner of the simplex around a point adds (r^2 - |q|^2)^4 * (g . q), q being the
// point relative to the corner and g the corner's gradient, chosen by hashing the
// corner's cell through the permutation. The gradients are kept in tables indexed like
// the permutation itself, so the last permutation lookup of a hash fetches the gradient
// directly. Cells are taken with truncation, so 0 and negative whole numbers belong to
// the cell one below (0 lies in cell -1). On x86-64, 2D runs on pairs of doubles in SSE2
// registers, with the same values bit for bit as the plain form.
#include "support/noise.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------
// Constants

constexpr int kPeriod = 256;
constexpr int kCellMask = kPeriod - 1;
constexpr int kTableSize = 2 * kPeriod;  // doubled so hashes never need wrapping
// Beyond this magnitude a cell number could leave int; such points give 0. Sums of cell
// numbers are taken in double, since three or four of them can pass the int range.
constexpr double kCoordinateLimit = 536870912.0;  // 2^29

constexpr double kScale1 = 0.25;
constexpr double kF2 = 0.366025403;  // (sqrt(3) - 1) / 2
constexpr double kG2 = 0.211324865;  // (3 - sqrt(3)) / 6
constexpr double kRadius2 = 0.5;
constexpr double kScale2 = 40.0;
constexpr double kF3 = 1.0 / 3.0;
constexpr double kG3 = 1.0 / 6.0;
constexpr double kRadius3 = 0.6;
constexpr double kScale3 = 32.0;
constexpr double kF4 = 0.309016994;  // (sqrt(5) - 1) / 4
constexpr double kG4 = 0.138196601;  // (5 - sqrt(5)) / 20
constexpr double kRadius4 = 0.6;
constexpr double kScale4 = 27.0;

// ---------------------------------------------------------------------------------------
// Tables

// The permutation of 0..255 published with improved Perlin noise, stored twice.
constexpr uint8_t kPermutation[kPeriod] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

constexpr std::array<uint8_t, kTableSize> makePerm() {
  std::array<uint8_t, kTableSize> table{};
  for (int i = 0; i < kTableSize; ++i) table[i] = kPermutation[i & kCellMask];
  return table;
}
constexpr std::array<uint8_t, kTableSize> perm = makePerm();
static_assert(perm[0] == 151 && perm[255] == 180 && perm[256] == 151, "doubled permutation");

// Gradients as vectors: the dot product with q equals the classic hash-selected sums
// exactly, since every component is 0, +-1 or +-2.
struct Gradient2 { double x, y; };
struct Gradient3 { double x, y, z; };
struct Gradient4 { double x, y, z, w; };

// 1D: magnitude 1..8 from the low three bits, negative when bit 3 is set.
constexpr double gradient1(int h) {
  double g = 1 + (h & 7);
  return (h & 8) ? -g : g;
}

// 2D: u, v = x, y for h < 4, else y, x; result +-u +-2v.
constexpr Gradient2 gradient2(int h) {
  h &= 7;
  double su = (h & 1) ? -1 : 1;
  double sv = (h & 2) ? -2 : 2;
  return h < 4 ? Gradient2{su, sv} : Gradient2{sv, su};
}

// 3D: u = x for h < 8, else y; v = y for h < 4, x for h 12 and 14, else z; result +-u +-v.
constexpr Gradient3 gradient3(int h) {
  h &= 15;
  double su = (h & 1) ? -1 : 1;
  double sv = (h & 2) ? -1 : 1;
  Gradient3 g{0, 0, 0};
  (h < 8 ? g.x : g.y) = su;
  (h < 4 ? g.y : (h == 12 || h == 14) ? g.x : g.z) = sv;
  return g;
}

// 4D: u = x for h < 24, else y; v = y for h < 16, else z; e = z for h < 8, else w;
// result +-u +-v +-e.
constexpr Gradient4 gradient4(int h) {
  h &= 31;
  Gradient4 g{0, 0, 0, 0};
  (h < 24 ? g.x : g.y) = (h & 1) ? -1 : 1;
  (h < 16 ? g.y : g.z) = (h & 2) ? -1 : 1;
  (h < 8 ? g.z : g.w) = (h & 4) ? -1 : 1;
  return g;
}

template <typename G, G (*gradient)(int)>
constexpr std::array<G, kTableSize> makeGradients() {
  std::array<G, kTableSize> table{};
  for (int i = 0; i < kTableSize; ++i) table[i] = gradient(perm[i]);
  return table;
}

// Indexed like perm: entry i is the gradient of hash perm[i].
constexpr double gradientOf1(int h) { return gradient1(h); }
constexpr std::array<double, kTableSize> grad1 = makeGradients<double, gradientOf1>();
// 16-byte aligned, so that the packed 2D form reads a gradient as one operand.
alignas(16) constexpr std::array<Gradient2, kTableSize> grad2 =
    makeGradients<Gradient2, gradient2>();
constexpr std::array<Gradient3, kTableSize> grad3 = makeGradients<Gradient3, gradient3>();
constexpr std::array<Gradient4, kTableSize> grad4 = makeGradients<Gradient4, gradient4>();

// ---------------------------------------------------------------------------------------
// Helpers

// Truncates towards zero, one less for 0 and negatives.
inline int cellOf(double v) {
  int t = static_cast<int>(v);
  return v > 0 ? t : t - 1;
}

inline bool inRange(double v) { return v < kCoordinateLimit && v > -kCoordinateLimit; }

// (r^2 - |q|^2)^4, or 0 outside the corner's radius.
inline double falloff(double t) {
  if (t < 0) return 0;
  t *= t;
  return t * t;
}

// t where positive, else 0. The compiler would branch here, and whether a corner lies within
// its radius is close to random from point to point: the SSE2 maximum takes no branch.
inline double positivePart(double t) {
#if defined(__x86_64__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(t), _mm_setzero_pd()));
#else
  return t > 0 ? t : 0.0;
#endif
}

// A corner's share, falloff(t) * dot, computed whether or not the corner lies within its
// radius: outside it the share is +0 or -0, and adding either to a sum that started at +0
// leaves it unchanged.
inline double contribution(double t, double dot) {
  double f = positivePart(t);
  f *= f;
  return f * f * dot;
}

#if defined(__x86_64__)
// Two doubles as one 16-byte constant, for packed arithmetic on (x, y) pairs.
struct alignas(16) Pair {
  double lo, hi;
};
inline __m128d load(const Pair& p) { return _mm_load_pd(&p.lo); }

struct Constants2 {
  Pair signBit, limit, f2, g2, one, twoG2, radius;
  Pair steps[2];  // the middle corner's step: along y, or along x
};
constexpr Constants2 kConstants2 = {
    {-0.0, -0.0}, {kCoordinateLimit, kCoordinateLimit}, {kF2, kF2}, {kG2, kG2}, {1.0, 1.0},
    {2.0 * kG2, 2.0 * kG2}, {kRadius2, kRadius2}, {{0.0, 1.0}, {1.0, 0.0}},
};

// The table itself, through a pointer the compiler cannot see into: left to itself, it
// rebuilds each constant from a scalar with an extra shuffle instead of reading it whole.
template <typename T>
inline const T& opaque(const T& table) {
  const T* p = &table;
  asm("" : "+r"(p));
  return *p;
}
#endif

}  // namespace

// ---------------------------------------------------------------------------------------
// Noise

float ofSimplexNoise(float x) {
  if (!inRange(x)) return 0;
  int i0 = cellOf(x);
  double x0 = x - static_cast<double>(i0);
  double x1 = x0 - 1.0;
  int ii = i0 & kCellMask;
  double t0 = 1.0 - x0 * x0;
  double t1 = 1.0 - x1 * x1;
  t0 *= t0;
  t1 *= t1;
  double n0 = t0 * t0 * grad1[ii] * x0;
  double n1 = t1 * t1 * grad1[ii + 1] * x1;
  return static_cast<float>(kScale1 * (n0 + n1));
}

#if defined(__x86_64__)
// The same steps as the plain form below, on (x, y) pairs of doubles in one register:
// every lane does the plain form's operations in the plain form's order, so the values
// are the same bit for bit. Corners 0 and 1 then go side by side through the falloff, and
// corner 2 alone in the low lane.
float ofSimplexNoise(float xf, float yf) {
  const Constants2& k = opaque(kConstants2);
  const __m128d zero = _mm_setzero_pd();
  const __m128d p = _mm_set_pd(yf, xf);
  const __m128d magnitude = _mm_andnot_pd(load(k.signBit), p);
  if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, load(k.limit))) != 3) return 0;

  // Cells: truncated, one less where x + s or y + s is 0 or below.
  const __m128d s = _mm_mul_pd(_mm_add_pd(p, _mm_shuffle_pd(p, p, 1)), load(k.f2));
  const __m128d v = _mm_add_pd(p, s);
  const __m128i notAbove = _mm_castpd_si128(_mm_cmple_pd(v, zero));
  const __m128i cell = _mm_add_epi32(_mm_cvttpd_epi32(v),
                                     _mm_shuffle_epi32(notAbove, _MM_SHUFFLE(3, 3, 2, 0)));
  const __m128d ij = _mm_cvtepi32_pd(cell);
  const __m128d t = _mm_mul_pd(_mm_add_pd(ij, _mm_shuffle_pd(ij, ij, 1)), load(k.g2));
  const __m128d d0 = _mm_sub_pd(p, _mm_sub_pd(ij, t));
  const uint64_t cells = static_cast<uint64_t>(_mm_cvtsi128_si64(cell));
  const size_t ii = cells & kCellMask, jj = (cells >> 32) & kCellMask;

  // The middle corner steps along the larger coordinate; a tie steps along y. The step and
  // the hash follow from the comparison bit rather than a branch: which coordinate is
  // larger is close to random from one point to another unless the points follow each
  // other closely.
  const size_t below = perm[jj], above = perm[jj + 1];
  const __m128d larger = _mm_cmplt_pd(_mm_shuffle_pd(d0, d0, 1), d0);  // lane 0: x0 > y0
  const size_t i1 = _mm_movemask_pd(larger) & 1;
  const __m128d d1 = _mm_add_pd(_mm_sub_pd(d0, load(k.steps[i1])), load(k.g2));
  const size_t h1 = ii + i1 + perm[jj + 1 - i1];
  const __m128d d2 = _mm_add_pd(_mm_sub_pd(d0, load(k.one)), load(k.twoG2));

  // Squares and gradient products per corner, then regrouped: lane 0 for corner 0 and lane
  // 1 for corner 1.
  const __m128d* g = reinterpret_cast<const __m128d*>(grad2.data());
  const __m128d q0 = _mm_mul_pd(d0, d0), q1 = _mm_mul_pd(d1, d1), q2 = _mm_mul_pd(d2, d2);
  const __m128d e0 = _mm_mul_pd(d0, g[ii + below]), e1 = _mm_mul_pd(d1, g[h1]);
  const __m128d e2 = _mm_mul_pd(d2, g[ii + 1 + above]);
  const __m128d r = load(k.radius);
  __m128d f01 = _mm_sub_pd(_mm_sub_pd(r, _mm_unpacklo_pd(q0, q1)), _mm_unpackhi_pd(q0, q1));
  __m128d f2 = _mm_sub_sd(_mm_sub_sd(r, q2), _mm_unpackhi_pd(q2, q2));
  const __m128d dot01 = _mm_add_pd(_mm_unpacklo_pd(e0, e1), _mm_unpackhi_pd(e0, e1));
  const __m128d dot2 = _mm_add_sd(e2, _mm_unpackhi_pd(e2, e2));

  // Falloff without branches, as in the plain form: outside its radius a corner adds +-0.
  f01 = _mm_max_pd(f01, zero);
  f2 = _mm_max_sd(f2, zero);
  f01 = _mm_mul_pd(f01, f01);
  f2 = _mm_mul_sd(f2, f2);
  const __m128d c01 = _mm_mul_pd(_mm_mul_pd(f01, f01), dot01);
  const __m128d c2 = _mm_mul_sd(_mm_mul_sd(f2, f2), dot2);
  // The sum starts at +0 like the plain form's, so it never becomes -0.
  __m128d n = _mm_add_sd(zero, c01);
  n = _mm_add_sd(n, _mm_unpackhi_pd(c01, c01));
  n = _mm_add_sd(n, c2);
  return static_cast<float>(kScale2 * _mm_cvtsd_f64(n));
}
#else
// The plain form, for other processors.
float ofSimplexNoise(float xf, float yf) {
  double x = xf, y = yf;
  if (!(inRange(x) && inRange(y))) return 0;
  double s = (x + y) * kF2;
  int i = cellOf(x + s), j = cellOf(y + s);
  double t = (double(i) + j) * kG2;
  double x0 = x - (i - t), y0 = y - (j - t);

  // The middle corner steps along the larger coordinate; a tie steps along y.
  int i1 = x0 > y0 ? 1 : 0;
  const double di1 = i1 ? 1.0 : 0.0, dj1 = 1.0 - di1;

  double x1 = x0 - di1 + kG2, y1 = y0 - dj1 + kG2;
  double x2 = x0 - 1.0 + 2.0 * kG2, y2 = y0 - 1.0 + 2.0 * kG2;

  int ii = i & kCellMask, jj = j & kCellMask;
  // Without branches: which corners lie within their radius is close to random from point
  // to point. The sum starts at +0, so it never becomes -0 and a zero share changes nothing.
  // Both candidates for the middle corner are looked up before the comparison picks one.
  const int below = perm[jj], above = perm[jj + 1];
  const Gradient2& g0 = grad2[ii + below];
  const Gradient2& g1 = i1 ? grad2[ii + 1 + below] : grad2[ii + above];
  const Gradient2& g2 = grad2[ii + 1 + above];
  double n = 0;
  n += contribution(kRadius2 - x0 * x0 - y0 * y0, g0.x * x0 + g0.y * y0);
  n += contribution(kRadius2 - x1 * x1 - y1 * y1, g1.x * x1 + g1.y * y1);
  n += contribution(kRadius2 - x2 * x2 - y2 * y2, g2.x * x2 + g2.y * y2);
  return static_cast<float>(kScale2 * n);
}
#endif

float ofSimplexNoise(float xf, float yf, float zf) {
  double x = xf, y = yf, z = zf;
  if (!(inRange(x) && inRange(y) && inRange(z))) return 0;
  double s = (x + y + z) * kF3;
  int i = cellOf(x + s), j = cellOf(y + s), k = cellOf(z + s);
  double t = (double(i) + j + k) * kG3;
  double x0 = x - (i - t), y0 = y - (j - t), z0 = z - (k - t);

  // Corners 1 and 2 step along the largest, then the two largest coordinates.
  int i1, j1, k1, i2, j2, k2;
  if (x0 >= y0) {
    if (y0 >= z0) {
      i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
    } else if (x0 >= z0) {
      i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
    } else {
      i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
    }
  } else {
    if (y0 < z0) {
      i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
    } else if (x0 < z0) {
      i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
    } else {
      i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
    }
  }

  double x1 = x0 - i1 + kG3, y1 = y0 - j1 + kG3, z1 = z0 - k1 + kG3;
  double x2 = x0 - i2 + 2.0 * kG3, y2 = y0 - j2 + 2.0 * kG3, z2 = z0 - k2 + 2.0 * kG3;
  double x3 = x0 - 1.0 + 3.0 * kG3, y3 = y0 - 1.0 + 3.0 * kG3, z3 = z0 - 1.0 + 3.0 * kG3;

  // Every corner's gradient is looked up and its share added, without branches.
  int ii = i & kCellMask, jj = j & kCellMask, kk = k & kCellMask;
  const Gradient3& g0 = grad3[ii + perm[jj + perm[kk]]];
  const Gradient3& g1 = grad3[ii + i1 + perm[jj + j1 + perm[kk + k1]]];
  const Gradient3& g2 = grad3[ii + i2 + perm[jj + j2 + perm[kk + k2]]];
  const Gradient3& g3 = grad3[ii + 1 + perm[jj + 1 + perm[kk + 1]]];
  double n = 0;
  n += contribution(kRadius3 - x0 * x0 - y0 * y0 - z0 * z0, g0.x * x0 + g0.y * y0 + g0.z * z0);
  n += contribution(kRadius3 - x1 * x1 - y1 * y1 - z1 * z1, g1.x * x1 + g1.y * y1 + g1.z * z1);
  n += contribution(kRadius3 - x2 * x2 - y2 * y2 - z2 * z2, g2.x * x2 + g2.y * y2 + g2.z * z2);
  n += contribution(kRadius3 - x3 * x3 - y3 * y3 - z3 * z3, g3.x * x3 + g3.y * y3 + g3.z * z3);
  return static_cast<float>(kScale3 * n);
}

float ofSimplexNoise(float xf, float yf, float zf, float wf) {
  double x = xf, y = yf, z = zf, w = wf;
  if (!(inRange(x) && inRange(y) && inRange(z) && inRange(w))) return 0;
  double s = (x + y + z + w) * kF4;
  int i = cellOf(x + s), j = cellOf(y + s), k = cellOf(z + s), l = cellOf(w + s);
  double t = (double(i) + j + k + l) * kG4;
  double x0 = x - (i - t), y0 = y - (j - t), z0 = z - (k - t), w0 = w - (l - t);

  // Rank of each coordinate among the four (3 for the largest); a tie goes to the later
  // coordinate in the order x, y, z, w.
  int xy = x0 > y0, xz = x0 > z0, yz = y0 > z0, xw = x0 > w0, yw = y0 > w0, zw = z0 > w0;
  int rankX = xy + xz + xw;
  int rankY = (1 - xy) + yz + yw;
  int rankZ = (1 - xz) + (1 - yz) + zw;
  int rankW = (1 - xw) + (1 - yw) + (1 - zw);

  // Corner m (1..3) steps along every axis whose rank is at least 4 - m.
  int i1 = rankX >= 3, j1 = rankY >= 3, k1 = rankZ >= 3, l1 = rankW >= 3;
  int i2 = rankX >= 2, j2 = rankY >= 2, k2 = rankZ >= 2, l2 = rankW >= 2;
  int i3 = rankX >= 1, j3 = rankY >= 1, k3 = rankZ >= 1, l3 = rankW >= 1;

  double x1 = x0 - i1 + kG4, y1 = y0 - j1 + kG4, z1 = z0 - k1 + kG4, w1 = w0 - l1 + kG4;
  double x2 = x0 - i2 + 2.0 * kG4, y2 = y0 - j2 + 2.0 * kG4;
  double z2 = z0 - k2 + 2.0 * kG4, w2 = w0 - l2 + 2.0 * kG4;
  double x3 = x0 - i3 + 3.0 * kG4, y3 = y0 - j3 + 3.0 * kG4;
  double z3 = z0 - k3 + 3.0 * kG4, w3 = w0 - l3 + 3.0 * kG4;
  double x4 = x0 - 1.0 + 4.0 * kG4, y4 = y0 - 1.0 + 4.0 * kG4;
  double z4 = z0 - 1.0 + 4.0 * kG4, w4 = w0 - 1.0 + 4.0 * kG4;

  int ii = i & kCellMask, jj = j & kCellMask, kk = k & kCellMask, ll = l & kCellMask;
  double n = 0;
  double f0 = falloff(kRadius4 - x0 * x0 - y0 * y0 - z0 * z0 - w0 * w0);
  if (f0 > 0) {
    const Gradient4& g = grad4[ii + perm[jj + perm[kk + perm[ll]]]];
    n += f0 * (g.x * x0 + g.y * y0 + g.z * z0 + g.w * w0);
  }
  double f1 = falloff(kRadius4 - x1 * x1 - y1 * y1 - z1 * z1 - w1 * w1);
  if (f1 > 0) {
    const Gradient4& g = grad4[ii + i1 + perm[jj + j1 + perm[kk + k1 + perm[ll + l1]]]];
    n += f1 * (g.x * x1 + g.y * y1 + g.z * z1 + g.w * w1);
  }
  double f2 = falloff(kRadius4 - x2 * x2 - y2 * y2 - z2 * z2 - w2 * w2);
  if (f2 > 0) {
    const Gradient4& g = grad4[ii + i2 + perm[jj + j2 + perm[kk + k2 + perm[ll + l2]]]];
    n += f2 * (g.x * x2 + g.y * y2 + g.z * z2 + g.w * w2);
  }
  double f3 = falloff(kRadius4 - x3 * x3 - y3 * y3 - z3 * z3 - w3 * w3);
  if (f3 > 0) {
    const Gradient4& g = grad4[ii + i3 + perm[jj + j3 + perm[kk + k3 + perm[ll + l3]]]];
    n += f3 * (g.x * x3 + g.y * y3 + g.z * z3 + g.w * w3);
  }
  double f4 = falloff(kRadius4 - x4 * x4 - y4 * y4 - z4 * z4 - w4 * w4);
  if (f4 > 0) {
    const Gradient4& g = grad4[ii + 1 + perm[jj + 1 + perm[kk + 1 + perm[ll + 1]]]];
    n += f4 * (g.x * x4 + g.y * y4 + g.z * z4 + g.w * w4);
  }
  return static_cast<float>(kScale4 * n);
}

float ofSimplexNoiseUnit(float x) { return ofSimplexNoise(x) * 0.5f + 0.5f; }
float ofSimplexNoiseUnit(float x, float y) { return ofSimplexNoise(x, y) * 0.5f + 0.5f; }
float ofSimplexNoiseUnit(float x, float y, float z) {
  return ofSimplexNoise(x, y, z) * 0.5f + 0.5f;
}
float ofSimplexNoiseUnit(float x, float y, float z, float w) {
  return ofSimplexNoise(x, y, z, w) * 0.5f + 0.5f;
}
