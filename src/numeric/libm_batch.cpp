// Vectorised atan2 and pow(q, 1.5) that return exactly what libm returns.
//
// How the results stay identical. Each value is first evaluated, several at a time, as an
// unevaluated sum h + l of two doubles (h = the sum rounded to nearest) whose distance from the
// exact value is proven below to be at most E ulp of h. Wherever |l| <= (1/2 - M) ulp(h), the exact
// value lies within (1/2 - M + E) ulp of h, and so at least M - E ulp away from either rounding
// boundary (the midpoints between h and its neighbours); h is then the double nearest the exact
// value. A libm function whose result is never farther from the exact value than the nearest
// double by more than M - E ulp returns that same h, and the batch keeps it. Every other value
// (outside the ranges below, at a power of two, where |l| is larger, NaN, infinities, zeros,
// subnormals) is computed by calling libm itself. So the batch returns libm's own result
// everywhere, provided libm keeps within that margin:
//
//   atan2: E <= 2^-13 ulp. glibc's atan2 (2.35 to 2.40) returns the result of its first
//          evaluation stage, which it bounds itself: with r = min(|x|, |y|) / max(|x|, |y|)
//          and k = round(256 r) as below, for x > 0 and |y| <= |x| within 9.4e-19 |atan(r)|
//          (k < 16), 1.31e-17 |atan(r)| (k < 64), 4.01e-18 (k < 128), 1.57e-18 (k < 192),
//          1.01e-18 (from there on), and in the other octants within 1.42e-18 absolute (on
//          angles of at least pi/4). As ulp(h) >= 2^-53 |h|, that is at most 0.0085, 0.118,
//          0.037, 0.0142, 0.0092 and 0.0128 ulp beyond the half ulp, the last 0.0064 ulp for h
//          in [1, 2) and 0.0032 ulp from 2 on (ulp(h) = 2^-52, 2^-51); so M = 1/8 ulp for k in
//          [16, 64) in that octant, 3/64 ulp for k in [64, 128), 1/64 ulp elsewhere, but in the
//          other octants 1/128 ulp for h in [1, 2) and 1/256 ulp from 2 on, each more than that
//          plus E. Earlier versions and 2.41 on are correctly rounded. (The eight-lane
//          kernel takes k from an estimate of r, which may put r one k beside where glibc puts
//          it near the ends of those ranges: it uses M = 1/8 ulp for its k in [15, 64] and 3/64
//          ulp for its k in [65, 128], which covers the ranges of glibc's k either way.)
//   pow:   M = 3/64 ulp, E <= 2^-40 ulp. glibc's pow (2.28 and later) has a worst-case error of
//          0.54 ulp: it can differ from the nearest double only where the exact value lies
//          within 0.04 ulp of a midpoint.
//
// The kernels are used with glibc on x86-64: eight lanes on processors with AVX-512 (F and DQ),
// four on those with AVX2 and FMA (checked at run time), and elsewhere every value is a plain libm
// call. TRACKGEOM_SIMD=avx2 or =none in the environment (read once, when the module loads)
// restricts that choice, so that the tests run every kernel the machine has. The fraction of
// values that fall back is about 2M (1 to 25 % for atan2, by octant and r; 9 % for pow), plus the
// special values. The drivers collect the lanes that fall back and call libm for them after each
// chunk, so that the vector loop does not branch on them.
//
// Error bound of atan2 (values in the range: |x| and |y| in [2^-450, 2^451)). With a = min(|x|,
// |y|), b = max(|x|, |y|), r = a / b in [2^-901, 1]; the angle is atan(r), pi/2 -+ atan(r) or
// pi - atan(r) by quadrant, with y's sign. Below, errors are absolute with b taken as 1 (all
// steps are homogeneous in a and b, the estimates' bounds being relative), 2^-53 = u. Where the
// eight-lane kernel differs, its step is marked [8].
//   1. c = k / 256 with k = round(256 * fl(a / b)), so |r - c| <= 2^-9 (1 + 2u) and k <= 256.
//      [8] k = round(256 fl(a y_b)), y_b = rcp14(b) within 2^-14 of 1 / b (relative), so
//      |256 fl(a y_b) - 256 r| <= 256 r (2^-14 + u) <= 2^-5.99, |r - c| <= 2^-9 (1 + 2^-4.9)
//      and k <= round(256 (1 + 2^-13.9)) = 256.
//   2. atan(r) = atan(c) + atan(t), t = (a - c b) / (b + c a), |t| <= |r - c| <= 2^-8.95.
//      Numerator: c b = p + e exactly (c has 9 bits; e from an fma); a - p = s + g exactly
//      (two-sum); n_hi = s, n_lo = fl(g - e), error <= u |g - e| <= u * 2u (a + p) <= 2^-103,
//      |n_lo| <= 2^-53.8 (|e| <= ulp(p) / 2, p <= 1; |g| <= u |s|). Denominator: c a = q + f
//      exactly; d_hi = fl(b + q), d_lo = fl((q - (d_hi - b)) + f), so d = d_hi + d_lo within u
//      |d_lo| <= 2^-104, d in [1, 2], |d_lo| <= 2^-51.6.
//      The quotient takes one reciprocal: y = 1 / d_hi within 2^-52.8 (relative), fl(1 / d_hi)
//      with four lanes, rcp14 and three terms of its series with eight (reciprocal() says how).
//      t_hi = fl(n_hi y), within 2^-51.9 |t_hi| of n_hi / d_hi; rem = fl(n_hi - t_hi d_hi) (an
//      fma; rounding <= u |rem| <= 2^-113), and t_lo = fl(z y) with z = fl(fl(rem + n_lo) -
//      fl(t_hi d_lo)). With N = n_hi + n_lo, D = d_hi + d_lo, N / D = t_hi + Z / D exactly for
//      Z = N - t_hi D; |Z| <= 2^-53.8, and z is within 2^-105 of Z (four roundings, two of at
//      most u 2^-53.8); |y - 1 / D| <= 2^-52.8 + 2^-51.6 <= 2^-51; so |t_lo - Z / D| <= 2^-105
//      + 2^-53.8 2^-51 + u 2^-53.8 <= 2^-103, and with N and D's own errors |t - (t_hi + t_lo)|
//      <= 2^-102. For k = 0 (n_hi = a, d_hi = b, n_lo = d_lo = 0) every term is relative to t
//      instead: within 2^-103 |t|. In all cases |t - t_hi| <= 2^-53.6 (n_lo and d_lo are not
//      relative to t).
//   3. atan(t) = t - t^3/3 + t^5/5 - t^7/7 + R, |R| <= |t|^9 / 9 <= 2^-74 |t|. The polynomial
//      part beyond t, P, is evaluated at t_hi in doubles plus its first-order change from t_hi
//      to t_hi + t_lo (-t_hi^2 t_lo, one fma): |P| <= 2^-19.4 |t|, rounding <= 6u |P| <= 2^-69.8
//      |t| (coefficients, five operations), and what that leaves of P(t) - P(t_hi) is at most
//      t^4 |t - t_hi| + 2 |t| (t - t_hi)^2 <= 2^-89 (plus 2^-102 t^2 from the error of t_lo).
//   4. atan(c) = A_hi + A_lo within 2^-107 atan(c) (the table below, rounded from 80 digits).
//      S = two-sum(A_hi, t_hi) plus fl(A_lo + fl(t_lo + P)): rounding <= u (|A_lo| + 2|t_lo| +
//      2|P|) <= 2^-70 max(atan(c), |t|), and atan(r) >= max(atan(c), |t|) / 2: atan(r) is known
//      within 2^-67 atan(r) (sum of 2^-69.8 2, 2^-70 2, 2^-74, and for k >= 1, where atan(r) >=
//      2^-9.1, (2^-89 + 2^-102) / 2^-9.1; for k = 0, where S = t_hi + fl(t_lo + P) and every
//      error of step 2 is relative to t, likewise).
//   5. Quadrant: Q in {0, pi/2, pi} as a double-double (within 2^-107 Q), two-sum(Q_hi, +-S_hi)
//      plus fl(Q_lo +- S_lo); for Q != 0 the angle is at least pi/4 >= atan(r), so the relative
//      bound carries over, and the final fast two-sum into h + l is exact. In all: h + l lies
//      within 2^-66 of the angle's magnitude, and as |h| < 2^53 ulp(h), E <= 2^-13 ulp.
//
// Error bound of pow(q, 1.5) (q in [2^-600, 2^600]): s = fl(sqrt(q)) (correctly rounded), w = q -
// s^2 exactly (fma), sqrt(q) = s + w / (2s) - w^2 / (8 s^3) + ..., |w| <= 2u q, so fl(w / (2s))
// is within 2^-105 s of sqrt(q) - s. q s = p + e exactly (fma); h + l = p + fl(e + fl(q fl(w /
// (2s)))) within 2^-103 q^1.5 = 2^-50 ulp and less: E <= 2^-40 ulp with room to spare. The
// eight-lane kernel evaluates the same operations.
#include "numeric/libm_batch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GLIBC__)
#define TG_LIBM_BATCH_AVX2 1
#include <immintrin.h>
#endif

namespace tg {

namespace {

void atan2_each(const double* y, const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::atan2(y[i], x[i]);
}

void pow_each(const double* q, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::pow(q[i], 1.5);
}

#ifdef TG_LIBM_BATCH_AVX2

// atan(k / 256) for k = 0 ... 256 as double-doubles {hi, lo}, rounded to nearest from an
// 80-digit evaluation (the Taylor series after repeated argument halving).
alignas(64) constexpr double kAtanTable[257][2] = {
    {0x0.0p+0, 0x0.0p+0},
    {0x1.ffff5555bbbb7p-9, 0x1.4bb12afb6b6d5p-64},
    {0x1.fffd555bbba97p-8, 0x1.68062351fbbe6p-63},
    {0x1.7ffb80184c30ap-7, -0x1.725017508234bp-61},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.3ff595f18a700p-6, -0x1.213eac36cfb2cp-60},
    {0x1.7fee0184a5c36p-6, -0x1.43189fc0a354bp-60},
    {0x1.bfe36df291712p-6, -0x1.e1bec7756100ep-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.1fe1a5c2ec497p-5, 0x1.886091e8fc4cbp-59},
    {0x1.3fd65f169c9d9p-5, 0x1.7230a716461b5p-61},
    {0x1.5fc89a5fa3b2dp-5, 0x1.2bb73bf4e7f99p-59},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.9fa49986984dfp-5, 0x1.322907af0abc2p-59},
    {0x1.bf8ddf139c444p-5, -0x1.89fe34b2a7fa8p-59},
    {0x1.df73a9f9f1882p-5, -0x1.251b5c410bcb4p-62},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.0f99ea71d52a7p-4, -0x1.2069feec3624fp-61},
    {0x1.1f86dbf082d59p-4, -0x1.095dc7732ef81p-59},
    {0x1.2f719318a4a9ap-4, 0x1.3fd1779b9801fp-63},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.4f3fd677292fbp-4, 0x1.008d36264979ep-59},
    {0x1.5f2324fd2d7b2p-4, 0x1.8a8da4401318ep-58},
    {0x1.6f03bdcea4b0dp-4, -0x1.3f00e512fa17dp-60},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.8ebc54478fb28p-4, 0x1.732880cad24ccp-59},
    {0x1.9e94153cfdcf1p-4, 0x1.a332e1d69c47ep-58},
    {0x1.ae68a71c722b8p-4, 0x1.c014e6910b9dbp-59},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.ce07c5c3cca32p-4, 0x1.138e6425918a7p-59},
    {0x1.ddd21701eba6ep-4, 0x1.94effcd76fe58p-58},
    {0x1.ed98c2190043bp-4, -0x1.3a598592c7b13p-61},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.068d584212b3ep-3, -0x1.9e2d283019bfdp-57},
    {0x1.0e6adccf40882p-3, -0x1.d71a31bb98d0dp-57},
    {0x1.1646541060850p-3, 0x1.6bcee8ae7ea92p-57},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.25f6e171a535cp-3, 0x1.7c6d7bde1a310p-57},
    {0x1.2dcbdb2fba1ffp-3, 0x1.8f28705561534p-58},
    {0x1.359e8edeb99a4p-3, -0x1.a5fd74e4604c6p-57},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.453cec6092a9ep-3, 0x1.1f653b3a5a78bp-57},
    {0x1.4d087a9da4f17p-3, 0x1.1f323f1adf158p-57},
    {0x1.54d18ba11570ap-3, 0x1.18282f2884073p-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.645bfffb3aa74p-3, -0x1.f536b677c2cb4p-60},
    {0x1.6c1d4898933d9p-3, -0x1.2954a7603c427p-58},
    {0x1.73dbde8a7d202p-3, -0x1.5ad0f6d4a665dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.8350be398ebc8p-3, -0x1.5a91332b9c90dp-58},
    {0x1.8b06ee2879c29p-3, -0x1.118cd30308c4fp-57},
    {0x1.92ba37d050272p-3, -0x1.0d3ded0ff4764p-57},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.a217e601081a6p-3, -0x1.0def8a60af374p-57},
    {0x1.a9c231b403279p-3, 0x1.0e8bbe89cca85p-57},
    {0x1.b1696574d780cp-3, -0x1.85ab8fc15a673p-58},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.c0ae54d768467p-3, -0x1.04cdbf55f26dcp-57},
    {0x1.c84bf8a742e6ep-3, -0x1.95bdd0682ea26p-58},
    {0x1.cfe654e1d5395p-3, 0x1.47b9a3f71eafbp-57},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.df110864c9d9ep-3, -0x1.5818b53bf4781p-60},
    {0x1.e6a148e96ec4dp-3, 0x1.866b22029f765p-57},
    {0x1.ee2e1451d980dp-3, -0x1.9a7708c46ba91p-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.fd3d1fc40dbe4p-3, 0x1.37146f3a1c5eap-59},
    {0x1.025fa510665b6p-2, -0x1.672df6832fa48p-56},
    {0x1.061eea03d6291p-2, -0x1.5f760db154301p-59},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.0d97ee509acb3p-2, 0x1.47c317bd5a3ebp-56},
    {0x1.1151a362431cap-2, -0x1.4dc8dc9077b9fp-56},
    {0x1.150973a9ce547p-2, -0x1.796ba7f9ca328p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.1c735212dd884p-2, -0x1.7d9ac78cb2f2ep-57},
    {0x1.2025567e47c96p-2, -0x1.1832328f4290ep-57},
    {0x1.23d562b381042p-2, -0x1.c531716200088p-58},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.2b2f7fd9b5fe2p-2, 0x1.423cfc1c2d443p-61},
    {0x1.2ed987a823cfep-2, 0x1.b91258ea012cap-57},
    {0x1.328184fb58952p-2, -0x1.a95f0a9939f2fp-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.39cb4eb76157cp-2, -0x1.2f4da5a214713p-56},
    {0x1.3d6d129271134p-2, 0x1.137ca41cc958ap-56},
    {0x1.410cbad6c7d33p-2, -0x1.b0c8bae13b512p-56},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.4845a84d0c21bp-2, 0x1.1e28a7563c6a6p-56},
    {0x1.4bdee586890e7p-2, -0x1.e4dc77c22a757p-57},
    {0x1.4f75f73869979p-2, -0x1.95a1cf7ff1108p-58},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.569d88e1b4cd8p-2, -0x1.fec61e713cfe2p-57},
    {0x1.5a2e0175e0f4ep-2, 0x1.13b7a8f82e457p-56},
    {0x1.5dbc3fbbe768dp-2, 0x1.ea0ec1b76f7dap-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.64d1ff635c1c6p-2, -0x1.fa403e7c0fdbep-56},
    {0x1.685979f5fa6fep-2, -0x1.257814d1ada9cp-59},
    {0x1.6bdeac9cbd76dp-2, -0x1.a5c563e6de828p-58},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.72e22d53aa2aap-2, -0x1.d9c934e79f27cp-56},
    {0x1.7660752817502p-2, -0x1.dd11791cc7600p-59},
    {0x1.79dc6899118d1p-2, 0x1.b7413a0ef606dp-61},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.80cd46a14b1d1p-2, -0x1.e79f99684fa19p-56},
    {0x1.84422b8df95d7p-2, 0x1.d76a0299b41b6p-56},
    {0x1.87b4b0c1ebedcp-2, -0x1.6dcfaa2fa470fp-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.8e92916f5cde8p-2, 0x1.4c0a7e12bfafbp-56},
    {0x1.91fde7cd0c662p-2, 0x1.1074188054b53p-56},
    {0x1.9566d43a34907p-2, 0x1.9b01537e0af2bp-57},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.9c3165cc58107p-2, 0x1.b669602250cfbp-59},
    {0x1.9f93066168002p-2, -0x1.c827047c9439ap-56},
    {0x1.a2f233e5e530bp-2, 0x1.814d5f797086bp-58},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.a9a92d59e98cfp-2, 0x1.2e42dff75d817p-59},
    {0x1.ad00f5422058bp-2, 0x1.fc4c33891d2e8p-56},
    {0x1.b056420ae9344p-2, -0x1.9313946363455p-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.b6f962e737efcp-2, -0x1.ca53464981e71p-58},
    {0x1.ba473378624a5p-2, 0x1.519a1b46e4affp-56},
    {0x1.bd9281e528192p-2, -0x1.4b15439af6b66p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.c42191ff11eb7p-2, -0x1.b17df434b3eeep-56},
    {0x1.c76550aad71f9p-2, -0x1.74b8bff7043e4p-56},
    {0x1.caa6872f3631bp-2, 0x1.9506781636f48p-61},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.d121566b7f2adp-2, 0x1.be67835886c30p-56},
    {0x1.d45aec9ec862bp-2, 0x1.89421163ef92dp-57},
    {0x1.d791f5a1226f5p-2, -0x1.4017ea5b64a76p-57},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.ddf85bb026974p-2, 0x1.43bbb0c0a1226p-57},
    {0x1.e127b6b0744b0p-2, -0x1.2b0986398d4abp-58},
    {0x1.e4548066cf51ap-2, 0x1.3a3aa12ce98f2p-59},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.eaa65c7cf28c4p-2, 0x1.2fb2ceca3bf05p-57},
    {0x1.edcb6d43f8435p-2, -0x1.fc976330884e4p-58},
    {0x1.f0ede98f393d0p-2, -0x1.2f40a87cb1894p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.f72b221a4e495p-2, 0x1.489c20f7eb740p-58},
    {0x1.fa45dd3029259p-2, -0x1.ca563dc28d8b5p-56},
    {0x1.fd5e0175fdf83p-2, 0x1.3a87b1ec49b15p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.01c341e82422dp-1, 0x1.3db44fcca90eep-55},
    {0x1.034b709250488p-1, 0x1.8f9b38d855410p-56},
    {0x1.04d25314342e6p-1, -0x1.1c8636442c767p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.07dc3324e9b38p-1, 0x1.b70c9e04450acp-56},
    {0x1.095f30861a590p-1, -0x1.121b20a15a9f3p-56},
    {0x1.0ae0e1639866cp-1, 0x1.075abf2de445ap-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.0de05d7aa6f7dp-1, -0x1.83684b1c529abp-56},
    {0x1.0f5e28b67e295p-1, 0x1.311b17ec990d0p-65},
    {0x1.10daa77307a0dp-1, 0x1.69c33d44c7b05p-55},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.13cfbfb1b056ep-1, 0x1.3110e6fc3ed38p-55},
    {0x1.154859637646ap-1, -0x1.4ba7c548bf3c3p-55},
    {0x1.16bfa6f5137e1p-1, 0x1.9606fe141bd35p-56},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.19aa5e5299f9ap-1, -0x1.a606c2c58f835p-55},
    {0x1.1b1dc87904285p-1, -0x1.21e8c8aef8f29p-57},
    {0x1.1c8fe7341f64fp-1, 0x1.28bbc9d5e792ap-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.1f7043557138ap-1, 0x1.6c659f6d7dd47p-56},
    {0x1.20de813e823b2p-1, -0x1.791d753ebb744p-55},
    {0x1.224b74c1d192ap-1, 0x1.d6d3df88a60c4p-55},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.25217dd17e501p-1, 0x1.56aa88c1b679cp-55},
    {0x1.268a940696da6p-1, 0x1.d1348a04c73ccp-58},
    {0x1.27f261273d1b3p-1, 0x1.43bf36151dd9fp-55},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2abe21aded073p-1, 0x1.c28c001ad022ep-55},
    {0x1.2c2215e024466p-1, -0x1.4b810da3a4be1p-59},
    {0x1.2d84c2961e48cp-1, -0x1.f25420a36e506p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.30464753b090bp-1, -0x1.3e71261da18f3p-56},
    {0x1.31a52048874bep-1, 0x1.40cab87a7ac24p-55},
    {0x1.3302b39b78856p-1, 0x1.5dd2ed87ba82bp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.35ba0b60ecccep-1, 0x1.e3ba19b9368b9p-55},
    {0x1.3713d0df6c504p-1, -0x1.4f789e031606dp-58},
    {0x1.386c52d3db11fp-1, -0x1.b78e1cbebe6a0p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3b198e5e2564bp-1, -0x1.2f9221f0752acp-56},
    {0x1.3c6e491c78dc5p-1, -0x1.e145094fd0ba7p-55},
    {0x1.3dc1c2a188504p-1, 0x1.2ce6370f4e971p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.4064f47569f49p-1, -0x1.aad88f91bf2b2p-55},
    {0x1.41b4ae06fea41p-1, 0x1.3d60a53277652p-57},
    {0x1.430328e4b26d6p-1, -0x1.131591070b99fp-55},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.459c652badc7fp-1, 0x1.199698e8e135cp-55},
    {0x1.46e727efe4716p-1, -0x1.39b9b1b844cc9p-57},
    {0x1.4830aeb5f7bfep-1, -0x1.a265666764a73p-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4ac00b1c71762p-1, 0x1.b20e72382b900p-55},
    {0x1.4c05e22de94e5p-1, -0x1.c0ac1f09f2edfp-55},
    {0x1.4d4a8023414e8p-1, 0x1.e3a891daa88b0p-57},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.4fd013b7dd17ep-1, 0x1.d513f3e7c24b5p-56},
    {0x1.51110adc5ed81p-1, 0x1.23dcd6832a63ep-56},
    {0x1.5250cbef1e9fbp-1, -0x1.539b7a3228870p-58},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.54ccaf0362c8fp-1, 0x1.8a3247f8f43c1p-55},
    {0x1.5608d29c70c34p-1, 0x1.9939cf0de8088p-55},
    {0x1.5743c352b33bap-1, -0x1.ea00d34c87ea6p-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.59b60f5cfab9ep-1, -0x1.1b04c41026bc5p-55},
    {0x1.5aed6c5909517p-1, 0x1.7312f714a9436p-55},
    {0x1.5c2399c244261p-1, -0x1.31bd4e9e56b35p-55},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.5e8c6941043d0p-1, -0x1.0bf75be451e70p-56},
    {0x1.5fbf0d0d5cc4ap-1, -0x1.b4cfd000b7158p-58},
    {0x1.60f084b46e05fp-1, -0x1.dbb8699945193p-55},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.634ff312d1f3bp-1, 0x1.9d2f315f2b598p-55},
    {0x1.647deb8e20b90p-1, -0x1.eca04023a51cfp-58},
    {0x1.65aabb6c07b03p-1, -0x1.7939b3af32729p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6800e4e7e2858p-1, -0x1.8ea6a1b3e90f0p-58},
    {0x1.692a40556fb6ap-1, 0x1.d94b95a8ea2ccp-55},
    {0x1.6a5276c4b0576p-1, -0x1.f6b659c46a69ep-55},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.6c9f7855c3198p-1, 0x1.c09de29bd280dp-56},
    {0x1.6dc44551553afp-1, -0x1.bf8863573828ep-58},
    {0x1.6ee7f10204aefp-1, 0x1.692eea3066272p-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.712be84295198p-1, 0x1.5cd90337d8881p-55},
    {0x1.724c35b4fae7bp-1, 0x1.948b32db3499bp-58},
    {0x1.736b65a172dffp-1, 0x1.775fd06a892d1p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.75a670b82d8d8p-1, 0x1.ee4ac4c729087p-55},
    {0x1.76c24dcc6c6c0p-1, 0x1.1952551adc83dp-55},
    {0x1.77dd112ea22c7p-1, 0x1.732608fc10d3dp-55},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7a0f4eb9c19a2p-1, 0x1.13c67cd815f57p-57},
    {0x1.7b26cad2e50fep-1, -0x1.ce80df30411fbp-55},
    {0x1.7c3d311a6092bp-1, 0x1.bb3cb2d303288p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.7e66c01c114fep-1, -0x1.c82b88b760b8dp-55},
    {0x1.7f79eacb97898p-1, 0x1.fd5ca80ead221p-55},
    {0x1.808c03940694bp-1, -0x1.00f327715f6a5p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.82ad036000005p-1, 0x1.4592fce924d24p-56},
    {0x1.83bbec5cdee22p-1, 0x1.3107104ffc6c3p-57},
    {0x1.84c9c7653f7ebp-1, -0x1.83611fe0a3e8fp-60},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.86e2578f87ae5p-1, 0x1.022b1375cfe34p-55},
    {0x1.87ed0eadc5a2ap-1, 0x1.0af5ad957f4bcp-56},
    {0x1.88f6bbd023119p-1, -0x1.32d1d25aba660p-58},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8b06fc1cf3dffp-1, -0x1.0fb312656db6dp-55},
    {0x1.8c0d9145cf49dp-1, 0x1.bea4076dc4333p-55},
    {0x1.8d13206f8c4cbp-1, -0x1.b018cbaa89a8bp-56},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.8f1b30c44f167p-1, 0x1.dd1cab93933fdp-57},
    {0x1.901db3eeef187p-1, 0x1.68665e5603c8fp-55},
    {0x1.911f35199833bp-1, 0x1.3ae8a0edbf522p-57},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

#define TG_TARGET __attribute__((target("avx2,fma")))

struct DD {
  __m256d hi, lo;
};

TG_TARGET inline __m256d bits(std::int64_t v) { return _mm256_castsi256_pd(_mm256_set1_epi64x(v)); }

TG_TARGET inline __m256d all_ones() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }

// a + b = hi + lo exactly.
TG_TARGET inline DD two_sum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  const __m256d bb = _mm256_sub_pd(s, a);
  const __m256d err = _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, bb)), _mm256_sub_pd(b, bb));
  return {s, err};
}

// hi + lo = h + l exactly with h = fl(hi + lo), for |hi| >= |lo|.
TG_TARGET inline DD fast_two_sum(__m256d hi, __m256d lo) {
  const __m256d h = _mm256_add_pd(hi, lo);
  return {h, _mm256_sub_pd(lo, _mm256_sub_pd(h, hi))};
}

// Lanes whose h is the nearest double to h + l with a margin of `margin` ulp: |l| <= (1/2 -
// margin) ulp(h), and h not a power of two (where the ulp below is half the one above). h must
// be a normal number of at least 2^-969 (so that ulp(h) is one as well).
TG_TARGET inline __m256d safely_rounded(DD v, __m256d margin) {
  const __m256d abs_mask = bits(0x7fffffffffffffff);
  const __m256i hb = _mm256_castpd_si256(_mm256_and_pd(v.hi, abs_mask));
  const __m256i exponent = _mm256_and_si256(hb, _mm256_set1_epi64x(0x7ff0000000000000));
  const __m256d ulp =
      _mm256_castsi256_pd(_mm256_sub_epi64(exponent, _mm256_set1_epi64x(std::int64_t{52} << 52)));
  const __m256d limit = _mm256_mul_pd(ulp, _mm256_sub_pd(_mm256_set1_pd(0.5), margin));
  const __m256d close = _mm256_cmp_pd(_mm256_and_pd(v.lo, abs_mask), limit, _CMP_LE_OQ);
  const __m256i mantissa = _mm256_and_si256(hb, _mm256_set1_epi64x(0x000fffffffffffff));
  const __m256i power_of_two = _mm256_cmpeq_epi64(mantissa, _mm256_setzero_si256());
  return _mm256_andnot_pd(_mm256_castsi256_pd(power_of_two), close);
}

// Lanes whose biased exponent lies in [lo, hi].
TG_TARGET inline __m256i exponent_in(__m256d v, std::int64_t lo, std::int64_t hi) {
  const __m256i e =
      _mm256_srli_epi64(_mm256_castpd_si256(_mm256_and_pd(v, bits(0x7fffffffffffffff))), 52);
  return _mm256_and_si256(_mm256_cmpgt_epi64(e, _mm256_set1_epi64x(lo - 1)),
                          _mm256_cmpgt_epi64(_mm256_set1_epi64x(hi + 1), e));
}

// Four atan2 values; returns the lanes that hold libm's result (the others are left to libm).
TG_TARGET int atan2_four(const double* y, const double* x, double* out) {
  const __m256d vy = _mm256_loadu_pd(y);
  const __m256d vx = _mm256_loadu_pd(x);
  const __m256d abs_mask = bits(0x7fffffffffffffff);
  const __m256d ay = _mm256_and_pd(vy, abs_mask);
  const __m256d ax = _mm256_and_pd(vx, abs_mask);
  // |x| and |y| in [2^-450, 2^451): biased exponents 573 ... 1473.
  const __m256d in_range =
      _mm256_castsi256_pd(_mm256_and_si256(exponent_in(ax, 573, 1473), exponent_in(ay, 573, 1473)));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d swap = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
  // Lanes out of range compute with a = b = 1 (their result is replaced): indices stay valid.
  const __m256d a = _mm256_blendv_pd(one, _mm256_blendv_pd(ay, ax, swap), in_range);
  const __m256d b = _mm256_blendv_pd(one, _mm256_blendv_pd(ax, ay, swap), in_range);

  const __m256d kf = _mm256_round_pd(_mm256_mul_pd(_mm256_div_pd(a, b), _mm256_set1_pd(256.0)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d c = _mm256_mul_pd(kf, _mm256_set1_pd(1.0 / 256.0));
  const __m128i k = _mm256_cvtpd_epi32(kf);
  const __m128i k2 = _mm_slli_epi32(k, 1);
  const __m256d a_hi =
      _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kAtanTable[0][0], k2, all_ones(), 8);
  const __m256d a_lo =
      _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kAtanTable[0][1], k2, all_ones(), 8);

  // n = a - c b = n_hi + n_lo.
  const __m256d p = _mm256_mul_pd(c, b);
  const __m256d e = _mm256_fmsub_pd(c, b, p);
  const DD sg = two_sum(a, _mm256_sub_pd(_mm256_setzero_pd(), p));
  const __m256d n_hi = sg.hi;
  const __m256d n_lo = _mm256_sub_pd(sg.lo, e);
  // d = b + c a = d_hi + d_lo.
  const __m256d q = _mm256_mul_pd(c, a);
  const __m256d f = _mm256_fmsub_pd(c, a, q);
  const __m256d d_hi = _mm256_add_pd(b, q);
  const __m256d d_lo = _mm256_add_pd(_mm256_sub_pd(q, _mm256_sub_pd(d_hi, b)), f);
  // t = n / d = t_hi + t_lo, with one division.
  const __m256d inv = _mm256_div_pd(one, d_hi);
  const __m256d t_hi = _mm256_mul_pd(n_hi, inv);
  const __m256d rem = _mm256_fnmadd_pd(t_hi, d_hi, n_hi);
  const __m256d t_lo =
      _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(rem, n_lo), _mm256_mul_pd(t_hi, d_lo)), inv);
  // atan(t) - t = t^3 (-1/3 + t^2 (1/5 - t^2 / 7)), at t = t_hi + t_lo.
  const __m256d t2 = _mm256_mul_pd(t_hi, t_hi);
  __m256d poly = _mm256_fmadd_pd(t2, _mm256_set1_pd(-1.0 / 7.0), _mm256_set1_pd(1.0 / 5.0));
  poly = _mm256_fmadd_pd(t2, poly, _mm256_set1_pd(-1.0 / 3.0));
  poly = _mm256_mul_pd(_mm256_mul_pd(t_hi, t2), poly);
  poly = _mm256_fnmadd_pd(t2, t_lo, poly);  // its change from t_hi to t_hi + t_lo, to first order
  // atan(r) = S_hi + S_lo.
  const DD s1 = two_sum(a_hi, t_hi);
  const __m256d s_lo = _mm256_add_pd(s1.lo, _mm256_add_pd(a_lo, _mm256_add_pd(t_lo, poly)));

  // Quadrant: x > 0: atan(r) or pi/2 - atan(r) (swapped); x < 0: pi - atan(r) or pi/2 + atan(r).
  const __m256d x_negative = _mm256_cmp_pd(vx, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d sign_bit = bits(std::int64_t(0x8000000000000000ULL));
  // Subtracted where swap != x_negative.
  const __m256d subtract = _mm256_and_pd(_mm256_xor_pd(swap, x_negative), sign_bit);
  const __m256d half_pi_hi = _mm256_set1_pd(0x1.921fb54442d18p+0);
  const __m256d half_pi_lo = _mm256_set1_pd(0x1.1a62633145c07p-54);
  const __m256d pi_hi = _mm256_set1_pd(0x1.921fb54442d18p+1);
  const __m256d pi_lo = _mm256_set1_pd(0x1.1a62633145c07p-53);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d base_hi =
      _mm256_blendv_pd(_mm256_blendv_pd(zero, pi_hi, x_negative), half_pi_hi, swap);
  const __m256d base_lo =
      _mm256_blendv_pd(_mm256_blendv_pd(zero, pi_lo, x_negative), half_pi_lo, swap);
  const DD r1 = two_sum(base_hi, _mm256_xor_pd(s1.hi, subtract));
  const __m256d r_lo = _mm256_add_pd(r1.lo, _mm256_add_pd(base_lo, _mm256_xor_pd(s_lo, subtract)));
  const DD angle = fast_two_sum(r1.hi, r_lo);

  // The margin that covers glibc's error where it may not round to nearest (see above): 1/8 ulp
  // for atan(r) with k in [16, 64), 3/64 ulp for k in [64, 128), 1/64 ulp elsewhere, less on
  // larger angles outside the first octant.
  const __m256d first_octant = _mm256_andnot_pd(_mm256_or_pd(swap, x_negative), all_ones());
  const __m256d k16 = _mm256_cmp_pd(kf, _mm256_set1_pd(16.0), _CMP_GE_OQ);
  const __m256d k64 = _mm256_cmp_pd(kf, _mm256_set1_pd(64.0), _CMP_GE_OQ);
  const __m256d k128 = _mm256_cmp_pd(kf, _mm256_set1_pd(128.0), _CMP_GE_OQ);
  __m256d margin = _mm256_set1_pd(1.0 / 64.0);
  margin = _mm256_blendv_pd(margin, _mm256_set1_pd(1.0 / 8.0),
                            _mm256_and_pd(first_octant, _mm256_andnot_pd(k64, k16)));
  margin = _mm256_blendv_pd(margin, _mm256_set1_pd(3.0 / 64.0),
                            _mm256_and_pd(first_octant, _mm256_andnot_pd(k128, k64)));
  // In the other octants glibc's bound is absolute: 1/128 ulp from 1 on, 1/256 ulp from 2 on.
  margin =
      _mm256_blendv_pd(margin, _mm256_set1_pd(1.0 / 128.0),
                       _mm256_andnot_pd(first_octant, _mm256_cmp_pd(angle.hi, one, _CMP_GE_OQ)));
  margin = _mm256_blendv_pd(
      margin, _mm256_set1_pd(1.0 / 256.0),
      _mm256_andnot_pd(first_octant, _mm256_cmp_pd(angle.hi, _mm256_set1_pd(2.0), _CMP_GE_OQ)));
  const __m256d good = _mm256_and_pd(in_range, safely_rounded(angle, margin));
  const __m256d result = _mm256_or_pd(angle.hi, _mm256_and_pd(vy, sign_bit));
  _mm256_storeu_pd(out, result);
  return _mm256_movemask_pd(good);
}

// Four values of pow(q, 1.5), as atan2_four.
TG_TARGET int pow_three_halves_four(const double* q_in, double* out) {
  const __m256d q0 = _mm256_loadu_pd(q_in);
  // q in [2^-600, 2^600]: biased exponents 423 ... 1622, and q positive.
  const __m256d in_range = _mm256_and_pd(_mm256_castsi256_pd(exponent_in(q0, 423, 1622)),
                                         _mm256_cmp_pd(q0, _mm256_setzero_pd(), _CMP_GT_OQ));
  const __m256d q = _mm256_blendv_pd(_mm256_set1_pd(2.0), q0, in_range);
  const __m256d s = _mm256_sqrt_pd(q);
  const __m256d w = _mm256_fnmadd_pd(s, s, q);  // q - s^2, exact
  const __m256d ds = _mm256_div_pd(w, _mm256_add_pd(s, s));
  const __m256d p = _mm256_mul_pd(q, s);
  const __m256d e = _mm256_fmsub_pd(q, s, p);
  const DD v = fast_two_sum(p, _mm256_add_pd(e, _mm256_mul_pd(q, ds)));
  const __m256d good = _mm256_and_pd(in_range, safely_rounded(v, _mm256_set1_pd(3.0 / 64.0)));
  _mm256_storeu_pd(out, v.hi);
  return _mm256_movemask_pd(good);
}

#define TG_TARGET_512 __attribute__((target("avx512f,avx512dq")))

struct DD8 {
  __m512d hi, lo;
};

// a + b = hi + lo exactly.
TG_TARGET_512 inline DD8 two_sum(__m512d a, __m512d b) {
  const __m512d s = _mm512_add_pd(a, b);
  const __m512d bb = _mm512_sub_pd(s, a);
  const __m512d err = _mm512_add_pd(_mm512_sub_pd(a, _mm512_sub_pd(s, bb)), _mm512_sub_pd(b, bb));
  return {s, err};
}

// hi + lo = h + l exactly with h = fl(hi + lo), for |hi| >= |lo|.
TG_TARGET_512 inline DD8 fast_two_sum(__m512d hi, __m512d lo) {
  const __m512d h = _mm512_add_pd(hi, lo);
  return {h, _mm512_sub_pd(lo, _mm512_sub_pd(h, hi))};
}

// As safely_rounded above, eight lanes.
TG_TARGET_512 inline __mmask8 safely_rounded(DD8 v, __m512d margin) {
  const __m512i hb = _mm512_castpd_si512(_mm512_abs_pd(v.hi));
  const __m512i exponent = _mm512_and_si512(hb, _mm512_set1_epi64(0x7ff0000000000000));
  const __m512d ulp =
      _mm512_castsi512_pd(_mm512_sub_epi64(exponent, _mm512_set1_epi64(std::int64_t{52} << 52)));
  const __m512d limit = _mm512_mul_pd(ulp, _mm512_sub_pd(_mm512_set1_pd(0.5), margin));
  const __mmask8 close = _mm512_cmp_pd_mask(_mm512_abs_pd(v.lo), limit, _CMP_LE_OQ);
  const __mmask8 not_power_of_two =
      _mm512_test_epi64_mask(hb, _mm512_set1_epi64(0x000fffffffffffff));
  return close & not_power_of_two;
}

// 1 / d within 2^-52.8 of it (relative), for normal d: the 14-bit estimate, refined with the
// first four terms of y0 / (1 - e) = y0 (1 + e + e^2 + ...), e = 1 - d y0, |e| <= 2^-14.
TG_TARGET_512 inline __m512d reciprocal(__m512d d) {
  const __m512d y0 = _mm512_maskz_rcp14_pd(0xFF, d);
  const __m512d e = _mm512_fnmadd_pd(d, y0, _mm512_set1_pd(1.0));
  const __m512d p = _mm512_fmadd_pd(_mm512_fmadd_pd(e, e, e), e, e);
  return _mm512_fmadd_pd(y0, p, y0);
}

// Eight atan2 values, of the lanes in `lanes` (the others are neither read nor written); returns
// the lanes that hold libm's result (the others are left to libm). The same evaluation as
// atan2_four, but with k taken from an estimate of a / b and the reciprocal of d_hi refined from
// an estimate: no division.
TG_TARGET_512 __mmask8 atan2_eight(const double* y, const double* x, double* out, __mmask8 lanes) {
  const __m512d vy = _mm512_maskz_loadu_pd(lanes, y);
  const __m512d vx = _mm512_maskz_loadu_pd(lanes, x);
  const __m512d ay = _mm512_abs_pd(vy);
  const __m512d ax = _mm512_abs_pd(vx);
  const __mmask8 swap = _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ);
  const __m512d a0 = _mm512_mask_blend_pd(swap, ay, ax);
  const __m512d b0 = _mm512_mask_blend_pd(swap, ax, ay);
  // |x| and |y| in [2^-450, 2^451) (false for NaN, which stays in a or b).
  const __mmask8 in_range = _mm512_cmp_pd_mask(a0, _mm512_set1_pd(0x1p-450), _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(b0, _mm512_set1_pd(0x1p+451), _CMP_LT_OQ);
  // Lanes out of range compute with a = b = 1 (their result is replaced): indices stay valid.
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d a = _mm512_mask_blend_pd(in_range, one, a0);
  const __m512d b = _mm512_mask_blend_pd(in_range, one, b0);

  // (The zero-masked forms with every lane set are the plain instructions; the unmasked
  // intrinsics start from an undefined register, which GCC reports as maybe uninitialised.)
  const __m512d kf = _mm512_maskz_roundscale_pd(
      0xFF, _mm512_mul_pd(_mm512_mul_pd(a, _mm512_maskz_rcp14_pd(0xFF, b)), _mm512_set1_pd(256.0)),
      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512d c = _mm512_mul_pd(kf, _mm512_set1_pd(1.0 / 256.0));
  const __m256i k2 = _mm256_slli_epi32(_mm512_maskz_cvtpd_epi32(0xFF, kf), 1);
  const __m512d a_hi =
      _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, k2, &kAtanTable[0][0], 8);
  const __m512d a_lo =
      _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, k2, &kAtanTable[0][1], 8);

  // n = a - c b = n_hi + n_lo.
  const __m512d p = _mm512_mul_pd(c, b);
  const __m512d e = _mm512_fmsub_pd(c, b, p);
  const DD8 sg = two_sum(a, _mm512_sub_pd(_mm512_setzero_pd(), p));
  const __m512d n_hi = sg.hi;
  const __m512d n_lo = _mm512_sub_pd(sg.lo, e);
  // d = b + c a = d_hi + d_lo.
  const __m512d q = _mm512_mul_pd(c, a);
  const __m512d f = _mm512_fmsub_pd(c, a, q);
  const __m512d d_hi = _mm512_add_pd(b, q);
  const __m512d d_lo = _mm512_add_pd(_mm512_sub_pd(q, _mm512_sub_pd(d_hi, b)), f);
  // t = n / d = t_hi + t_lo.
  const __m512d inv = reciprocal(d_hi);
  const __m512d t_hi = _mm512_mul_pd(n_hi, inv);
  const __m512d rem = _mm512_fnmadd_pd(t_hi, d_hi, n_hi);
  const __m512d t_lo =
      _mm512_mul_pd(_mm512_sub_pd(_mm512_add_pd(rem, n_lo), _mm512_mul_pd(t_hi, d_lo)), inv);
  // atan(t) - t = t^3 (-1/3 + t^2 (1/5 - t^2 / 7)), at t = t_hi + t_lo.
  const __m512d t2 = _mm512_mul_pd(t_hi, t_hi);
  __m512d poly = _mm512_fmadd_pd(t2, _mm512_set1_pd(-1.0 / 7.0), _mm512_set1_pd(1.0 / 5.0));
  poly = _mm512_fmadd_pd(t2, poly, _mm512_set1_pd(-1.0 / 3.0));
  poly = _mm512_mul_pd(_mm512_mul_pd(t_hi, t2), poly);
  poly = _mm512_fnmadd_pd(t2, t_lo, poly);  // its change from t_hi to t_hi + t_lo, to first order
  // atan(r) = S_hi + S_lo.
  const DD8 s1 = two_sum(a_hi, t_hi);
  const __m512d s_lo = _mm512_add_pd(s1.lo, _mm512_add_pd(a_lo, _mm512_add_pd(t_lo, poly)));

  // Quadrant: x > 0: atan(r) or pi/2 - atan(r) (swapped); x < 0: pi - atan(r) or pi/2 + atan(r).
  const __mmask8 x_negative = _mm512_cmp_pd_mask(vx, _mm512_setzero_pd(), _CMP_LT_OQ);
  const __mmask8 subtract = swap ^ x_negative;
  const __m512d sign_bit = _mm512_set1_pd(-0.0);
  const __m512d zero = _mm512_setzero_pd();
  const __m512d base_hi = _mm512_mask_blend_pd(
      swap, _mm512_mask_blend_pd(x_negative, zero, _mm512_set1_pd(0x1.921fb54442d18p+1)),
      _mm512_set1_pd(0x1.921fb54442d18p+0));
  const __m512d base_lo = _mm512_mask_blend_pd(
      swap, _mm512_mask_blend_pd(x_negative, zero, _mm512_set1_pd(0x1.1a62633145c07p-53)),
      _mm512_set1_pd(0x1.1a62633145c07p-54));
  const DD8 r1 = two_sum(base_hi, _mm512_mask_xor_pd(s1.hi, subtract, s1.hi, sign_bit));
  const __m512d r_lo = _mm512_add_pd(
      r1.lo, _mm512_add_pd(base_lo, _mm512_mask_xor_pd(s_lo, subtract, s_lo, sign_bit)));
  const DD8 angle = fast_two_sum(r1.hi, r_lo);

  // The margins of atan2_four, the first octant's categories taken one k wider at their ends
  // (1/8 ulp for k in [15, 64], 3/64 ulp for k in [65, 128]): k comes from an estimate of a / b
  // and may differ by one from round(256 fl(a / b)) there.
  const __mmask8 first_octant = ~(swap | x_negative);
  const __mmask8 k15 = _mm512_cmp_pd_mask(kf, _mm512_set1_pd(15.0), _CMP_GE_OQ);
  const __mmask8 k65 = _mm512_cmp_pd_mask(kf, _mm512_set1_pd(65.0), _CMP_GE_OQ);
  const __mmask8 k129 = _mm512_cmp_pd_mask(kf, _mm512_set1_pd(129.0), _CMP_GE_OQ);
  __m512d margin = _mm512_set1_pd(1.0 / 64.0);
  margin = _mm512_mask_mov_pd(margin, first_octant & k15 & ~k65, _mm512_set1_pd(1.0 / 8.0));
  margin = _mm512_mask_mov_pd(margin, first_octant & k65 & ~k129, _mm512_set1_pd(3.0 / 64.0));
  const __mmask8 from_1 = _mm512_cmp_pd_mask(angle.hi, one, _CMP_GE_OQ);
  const __mmask8 from_2 = _mm512_cmp_pd_mask(angle.hi, _mm512_set1_pd(2.0), _CMP_GE_OQ);
  margin = _mm512_mask_mov_pd(margin, ~first_octant & from_1, _mm512_set1_pd(1.0 / 128.0));
  margin = _mm512_mask_mov_pd(margin, ~first_octant & from_2, _mm512_set1_pd(1.0 / 256.0));
  const __mmask8 good = in_range & safely_rounded(angle, margin);
  const __m512d result = _mm512_or_pd(angle.hi, _mm512_and_pd(vy, sign_bit));
  _mm512_mask_storeu_pd(out, lanes, result);
  return good;
}

// Eight values of pow(q, 1.5), as pow_three_halves_four and atan2_eight.
TG_TARGET_512 __mmask8 pow_three_halves_eight(const double* q_in, double* out, __mmask8 lanes) {
  const __m512d q0 = _mm512_maskz_loadu_pd(lanes, q_in);
  // q in [2^-600, 2^600] (false for NaN).
  const __mmask8 in_range = _mm512_cmp_pd_mask(q0, _mm512_set1_pd(0x1p-600), _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(q0, _mm512_set1_pd(0x1p+600), _CMP_LE_OQ);
  const __m512d q = _mm512_mask_blend_pd(in_range, _mm512_set1_pd(2.0), q0);
  const __m512d s = _mm512_maskz_sqrt_pd(0xFF, q);
  const __m512d w = _mm512_fnmadd_pd(s, s, q);  // q - s^2, exact
  const __m512d ds = _mm512_div_pd(w, _mm512_add_pd(s, s));
  const __m512d p = _mm512_mul_pd(q, s);
  const __m512d e = _mm512_fmsub_pd(q, s, p);
  const DD8 v = fast_two_sum(p, _mm512_add_pd(e, _mm512_mul_pd(q, ds)));
  const __mmask8 good = in_range & safely_rounded(v, _mm512_set1_pd(3.0 / 64.0));
  _mm512_mask_storeu_pd(out, lanes, v.hi);
  return good;
}

// Runs the kernel's `four` over n values in groups of four, then `one` (libm) for every lane it
// left to libm and for the last n % 4 values, a chunk at a time, as in_groups_of_eight below.
template <class Kernel>
TG_TARGET void in_groups_of_four(const Kernel& kernel, std::size_t n) {
  constexpr std::size_t chunk = 512;
  std::size_t redo[chunk];
  for (std::size_t begin = 0; begin < n; begin += chunk) {
    const std::size_t end = std::min(n, begin + chunk);
    std::size_t count = 0;
    std::size_t i = begin;
    for (; end - i >= 4; i += 4) {
      const int good = kernel.four(i);
      for (std::size_t j = 0; j < 4; ++j) {
        redo[count] = i + j;
        count += static_cast<std::size_t>(~good >> j & 1);
      }
    }
    for (; i < end; ++i) redo[count++] = i;
    for (std::size_t j = 0; j < count; ++j) kernel.one(redo[j]);
  }
}

// Runs the kernel's `eight` over n values in groups of eight (the last group masked), then
// `one` (libm) for every lane it left to libm, a chunk at a time: the lanes to redo are
// collected without a branch, so that the vector loop does not mispredict on them.
template <class Kernel>
TG_TARGET_512 void in_groups_of_eight(const Kernel& kernel, std::size_t n) {
  constexpr std::size_t chunk = 512;
  std::uint64_t redo[chunk + 8];
  const __m512i lane_index = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  for (std::size_t begin = 0; begin < n; begin += chunk) {
    const std::size_t end = std::min(n, begin + chunk);
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; i += 8) {
      const __mmask8 lanes = end - i >= 8 ? 0xFF : static_cast<__mmask8>((1u << (end - i)) - 1);
      const __mmask8 left = lanes & ~kernel.eight(i, lanes);
      const __m512i index =
          _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(i)), lane_index);
      _mm512_storeu_si512(redo + count, _mm512_maskz_compress_epi64(left, index));
      count += static_cast<std::size_t>(__builtin_popcount(left));
    }
    for (std::size_t j = 0; j < count; ++j) kernel.one(redo[j]);
  }
}

struct Atan2Kernel {
  const double* y;
  const double* x;
  double* out;
  TG_TARGET int four(std::size_t i) const { return atan2_four(y + i, x + i, out + i); }
  TG_TARGET_512 __mmask8 eight(std::size_t i, __mmask8 lanes) const {
    return atan2_eight(y + i, x + i, out + i, lanes);
  }
  void one(std::size_t i) const { out[i] = std::atan2(y[i], x[i]); }
};

struct PowThreeHalvesKernel {
  const double* q;
  double* out;
  TG_TARGET int four(std::size_t i) const { return pow_three_halves_four(q + i, out + i); }
  TG_TARGET_512 __mmask8 eight(std::size_t i, __mmask8 lanes) const {
    return pow_three_halves_eight(q + i, out + i, lanes);
  }
  void one(std::size_t i) const { out[i] = std::pow(q[i], 1.5); }
};

// The kernels that run: the widest the processor has, unless the environment variable
// TRACKGEOM_SIMD names narrower ones ("avx2", or "none" for libm alone; read once, when the
// module loads). The tests run every kernel the machine has that way.
SimdKernels choose_kernels() {
  SimdKernels widest = SimdKernels::none;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    widest = SimdKernels::avx2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
      widest = SimdKernels::avx512;
  }
  const char* limit = std::getenv("TRACKGEOM_SIMD");
  if (limit && std::strcmp(limit, "avx2") == 0) return std::min(widest, SimdKernels::avx2);
  if (limit && std::strcmp(limit, "none") == 0) return SimdKernels::none;
  return widest;
}

#else

SimdKernels choose_kernels() { return SimdKernels::none; }

#endif  // TG_LIBM_BATCH_AVX2

const SimdKernels kKernels = choose_kernels();

}  // namespace

SimdKernels simd_kernels() { return kKernels; }

void atan2_batch(const double* y, const double* x, double* out, std::size_t n) {
#ifdef TG_LIBM_BATCH_AVX2
  if (kKernels == SimdKernels::avx512) {
    in_groups_of_eight(Atan2Kernel{y, x, out}, n);
    return;
  }
  if (kKernels == SimdKernels::avx2) {
    in_groups_of_four(Atan2Kernel{y, x, out}, n);
    return;
  }
#endif
  atan2_each(y, x, out, n);
}

void pow_three_halves_batch(const double* q, double* out, std::size_t n) {
#ifdef TG_LIBM_BATCH_AVX2
  if (kKernels == SimdKernels::avx512) {
    in_groups_of_eight(PowThreeHalvesKernel{q, out}, n);
    return;
  }
  if (kKernels == SimdKernels::avx2) {
    in_groups_of_four(PowThreeHalvesKernel{q, out}, n);
    return;
  }
#endif
  pow_each(q, out, n);
}

}  // namespace tg
