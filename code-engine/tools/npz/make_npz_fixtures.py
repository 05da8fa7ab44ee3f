#!/usr/bin/python3
# Writes small numpy archives in the layouts numpy itself produces, for the
# model-file reader tests: savez (stored, zip64 extras) and savez_compressed
# (deflated), into the current folder. Run from the fixtures' folder,
# code-engine/tests/marian/npz, with Debian's python3-numpy.
import numpy as np

bias = np.array([0.5, -1.25, 3.0], dtype=np.float32)          # 1-D: read as [1, 3]
weights = np.arange(6, dtype=np.float32).reshape(2, 3) / 4.0  # [2, 3]
np.savez("numpy-stored.npz", bias=bias, weights=weights)
np.savez_compressed("numpy-deflated.npz", bias=bias, weights=weights)
np.savez("numpy-float64.npz", weights=weights.astype(np.float64))
