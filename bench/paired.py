"""Two commands timed in pairs, for the benchmarks of the NetworkManager library."""

import random
import statistics


def compare(label, ours, theirs, turns, target):
    """Runs both once per turn in random order; prints medians, ratios and the target."""
    times = {'ours': [], 'theirs': []}
    for _ in range(turns):
        pair = [('ours', ours), ('theirs', theirs)]
        random.shuffle(pair)
        for side, run in pair:
            times[side].append(run())
    ours_median = statistics.median(times['ours'])
    theirs_median = statistics.median(times['theirs'])
    ratios = [a / b for a, b in zip(times['ours'], times['theirs'])]
    ratio = ours_median / theirs_median
    print(f'| {label} | {turns} | {ours_median:.1f} ms | {theirs_median:.1f} ms | '
          f'{ratio:.2f} | {statistics.median(ratios):.2f} | at most {target} '
          f'({"met" if ratio <= target else "missed"}) |', flush=True)
