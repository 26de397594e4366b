"""The pieces make_assets.py puts together, one module per concept."""
