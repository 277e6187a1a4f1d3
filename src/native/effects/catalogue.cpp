// The catalogue of the actor-oriented effects by their conventional short
// names: the list from which the R layer takes its names, so that a name
// always maps to the code the kernels and statistics evaluate.
#include <cstddef>

#include "effects/effect_codes.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Keeps a constant table that ties each short effect name to a label, a numeric code, a family, a
// parameter kind and a mark for the extra input it needs, and serves it through two C functions. A
// caller takes the count, then fetches rows by index from 0 to count - 1, each copied into a
// struct the caller owns. Nothing here changes at run time, so the calls may come in any order.
// Several names can share a code, so the mapping runs from name to code and has no unique way
// back.
constexpr int32_t kNetwork = effect_family_network;
constexpr int32_t kCross = effect_family_cross;
constexpr int32_t kBehavior = effect_family_behavior;
// Value of a row's last field. There 0 means that the effect needs no further input, and 1 means
// one more input: an actor covariate in the network and behaviour rows, the other network in the
// cross rows. The value 2 is kept apart because a dyadic covariate has a value per pair, not per
// actor.
constexpr int32_t kDyadic = 2;  // reads a dyadic covariate

// Fields are positional, so their order must follow velto_saom_effect_info. A code is unique only
// within its family: density and linear both have code 0, and the family field tells them apart.
// Rows may share a code on purpose: from and fromSqrt both use code 36 and differ in the parameter
// kind, while X and WWX both use code 22, so the kernel evaluates s * w for either and the
// difference has to lie in the w it is given. Code 32, interaction, has no row. A row's position
// is its public index, so inserting one shifts the indexes after it.
constexpr velto_saom_effect_info kCatalogue[] = {
    {"density", "out-degree (number of ties)", outdegree, kNetwork, parameter_none, 0},
    {"outdegree", "out-degree (number of ties)", outdegree, kNetwork, parameter_none, 0},
    {"recip", "reciprocated ties", reciprocity, kNetwork, parameter_none, 0},
    {"reciprocity", "reciprocated ties", reciprocity, kNetwork, parameter_none, 0},
    {"transTrip", "transitive triplets", transitive_triplets, kNetwork, parameter_none, 0},
    {"cycle3", "three-cycles", three_cycles, kNetwork, parameter_none, 0},
    {"inPop", "in-degree popularity", indegree_popularity, kNetwork, parameter_none, 0},
    {"transTies", "transitive ties", transitive_ties, kNetwork, parameter_none, 0},
    {"transRecTrip", "transitive reciprocated triplets", transitive_reciprocated_triplets,
     kNetwork, parameter_none, 0},
    {"inPopSqrt", "in-degree popularity (square root)", indegree_popularity_sqrt, kNetwork,
     parameter_none, 0},
    {"outPop", "out-degree popularity", outdegree_popularity, kNetwork, parameter_one, 0},
    {"outPopSqrt", "out-degree popularity (square root)", outdegree_popularity_sqrt, kNetwork,
     parameter_one, 0},
    {"egoX", "covariate of ego", covariate_ego, kNetwork, parameter_none, 1},
    {"altX", "covariate of alter", covariate_alter, kNetwork, parameter_none, 1},
    {"simX", "covariate similarity", covariate_similarity, kNetwork, parameter_none, 1},
    {"sameX", "same covariate value", covariate_same, kNetwork, parameter_none, 1},
    {"inAct", "in-degree activity", indegree_activity, kNetwork, parameter_one, 0},
    {"inActSqrt", "in-degree activity (square root)", indegree_activity_sqrt, kNetwork,
     parameter_one, 0},
    {"outAct", "out-degree activity", outdegree_activity, kNetwork, parameter_none, 0},
    {"outActSqrt", "out-degree activity (square root)", outdegree_activity_sqrt, kNetwork,
     parameter_none, 0},
    {"outTrunc", "out-degree truncated at a threshold", outdegree_truncated, kNetwork,
     parameter_threshold, 0},
    {"reciAct", "reciprocated-degree activity", reciprocated_degree_activity, kNetwork,
     parameter_none, 0},
    {"higher", "covariate of ego higher than alter's", covariate_higher, kNetwork, parameter_none,
     1},
    {"egoXaltX", "product of ego's and alter's covariate", covariate_ego_x_alter, kNetwork,
     parameter_none, 1},
    {"triangles", "triangles (undirected networks)", triangles, kNetwork, parameter_none, 0},
    {"gwespFF", "geometrically weighted forward shared partners", gw_forward_shared_partners,
     kNetwork, parameter_decay, 0},
    {"egoPlusAltX", "sum of ego's and alter's covariate", covariate_sum, kNetwork, parameter_none,
     1},
    {"gwespFB", "geometrically weighted shared out-partners", gw_out_shared_partners, kNetwork,
     parameter_decay, 0},
    {"gwespBF", "geometrically weighted shared in-partners", gw_in_shared_partners, kNetwork,
     parameter_decay, 0},
    {"gwespBB", "geometrically weighted backward shared partners", gw_backward_shared_partners,
     kNetwork, parameter_decay, 0},
    {"gwdspFF", "geometrically weighted forward dyadwise partners", gw_forward_dyadwise_partners,
     kNetwork, parameter_decay, 0},
    {"gwdspFB", "geometrically weighted out dyadwise partners", gw_out_dyadwise_partners, kNetwork,
     parameter_decay, 0},
    {"altAtLeastX", "alter's covariate at least a threshold", covariate_alter_at_least, kNetwork,
     parameter_threshold, 1},
    {"X", "tie on a dyadic covariate", dyadic_covariate, kNetwork, parameter_none, kDyadic},
    {"XRecip", "reciprocated tie on a dyadic covariate", dyadic_covariate_reciprocity, kNetwork,
     parameter_none, kDyadic},
    {"WWX", "tie closing a two-path of a dyadic covariate", dyadic_covariate, kNetwork,
     parameter_none, kDyadic},
    {"crprod", "the same tie in the other network", cross_same_tie, kCross, parameter_none, 1},
    {"crprodRecip", "the reverse tie in the other network", cross_reverse_tie, kCross,
     parameter_none, 1},
    {"crprodMutual", "a mutual tie in the other network", cross_mutual_tie, kCross,
     parameter_none, 1},
    {"from", "shared out-neighbours in the other network", cross_shared_out, kCross,
     parameter_none, 1},
    {"fromSqrt", "shared out-neighbours in the other network (square root)", cross_shared_out,
     kCross, parameter_root, 1},
    {"to", "two-paths through the other network, then this one", cross_mixed_two_paths, kCross,
     parameter_none, 1},
    {"linear", "linear shape (centred value)", behavior_linear, kBehavior, parameter_none, 0},
    {"quad", "quadratic shape", behavior_quadratic, kBehavior, parameter_none, 0},
    {"avAlt", "average value of the alters", behavior_average_alter, kBehavior, parameter_none, 0},
    {"avSim", "average similarity with the alters", behavior_average_similarity, kBehavior,
     parameter_none, 0},
    {"totSim", "total similarity with the alters", behavior_total_similarity, kBehavior,
     parameter_none, 0},
    {"indeg", "in-degree (value times in-degree)", behavior_indegree, kBehavior, parameter_none,
     0},
    {"outdeg", "out-degree (value times out-degree)", behavior_outdegree, kBehavior,
     parameter_none, 0},
    {"effFrom", "effect of an actor covariate on the behaviour", behavior_covariate, kBehavior,
     parameter_none, 1},
    {"totAlt", "total value of the alters", behavior_total_alter, kBehavior, parameter_none, 0},
};

// Derived from the array itself, so adding or removing a row moves both the reported count and the
// range check below. The cast gives it the signed type of the index it is compared with.
constexpr int kCatalogueSize = static_cast<int>(sizeof kCatalogue / sizeof kCatalogue[0]);

}  // namespace
}  // namespace velto

extern "C" int velto_saom_effect_count(void) { return velto::kCatalogueSize; }

// Copies row index into *info. On either error *info is left as it was, so the status must be read
// before the struct.
extern "C" velto_status velto_saom_effect_catalogue(int index, velto_saom_effect_info* info) {
  // Tested before the index, so a null info gives VELTO_ERR_ARG even when the index is out of
  // range too.
  if (!info) return VELTO_ERR_ARG;
  // The index is signed, so negative values need their own test; index equal to the count is
  // already out of range.
  if (index < 0 || index >= velto::kCatalogueSize) return VELTO_ERR_RANGE;
  *info = velto::kCatalogue[index];
  return VELTO_OK;
}
