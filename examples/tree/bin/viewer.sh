#!/bin/sh
echo "viewer started"
