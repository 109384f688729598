"""The kinds of cost matrices the Python tests draw, in one place: every kind
is exact in the 17-digit text form the programs read."""
import numpy as np


def random_costs(kind, shape, rng):
    """Costs of one kind; rng is a NumPy Generator or a seed."""
    if not isinstance(rng, np.random.Generator):
        rng = np.random.default_rng(rng)
    if kind == "integers 0-99":
        return rng.integers(0, 100, shape).astype(float)
    if kind == "integers 0-99999":
        return rng.integers(0, 100000, shape).astype(float)
    if kind == "negative integers":
        return rng.integers(-1000, 1000, shape).astype(float)
    if kind == "ties":
        return rng.integers(0, 3, shape).astype(float)
    if kind == "decimals":
        return np.round(rng.random(shape) * 100, 3)
    if kind == "reals":
        return rng.random(shape)
    if kind == "negative reals":
        return rng.normal(0.0, 1e3, shape)
    if kind == "huge reals":
        return rng.random(shape) * 1e299
    if kind == "large integers":  # beyond doubles' exact sums: 64-bit integers
        return rng.integers(0, 10**13, shape).astype(float)
    raise ValueError(kind)
