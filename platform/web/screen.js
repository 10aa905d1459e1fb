// The page's screen: the reader's 640 x 480 RGB 5-6-5 frames shown on the canvas #screen,
// scaled to the room the page gives it.
//
// Two ways to draw, chosen once when the screen opens:
//  - WebGL, where the browser has a GPU for it: the frame is a 5-6-5 texture (uploaded as it is, no conversion), and only the
//    rows that changed are sent (texSubImage2D); the GPU scales it, and only the band of
//    the canvas those rows cover is drawn again (the drawing buffer is kept).
//  - A 2D canvas, where WebGL is missing or would be drawn by the processor (a software
//    renderer such as SwiftShader costs more than the 2D canvas does): the program hands the
//    changed rows as RGBA too, and only those are put and scaled onto the canvas.  Its canvas is at most twice the frame (the page scales that last step): a
//    larger one costs the page a copy of all of it every frame.
// After anything that may have spoiled the picture (a new size, a lost or restored context)
// the program is told (takeSpoiled), and its next present sends every row; a new size also
// draws the canvas again at once from the picture it holds, frames or not.
//
// The scale: by default the picture fills its room as far as 4:3 allows, drawn "sharp
// bilinear": as if scaled up by the whole factor just above and then smoothly down, so that
// every pixel stays a sharp square and only its edges are shared with the neighbours.  The
// setting "whole" (remembered in localStorage) keeps whole factors only.  At a whole factor
// every pixel is shown exactly.  `?draw=2d` in the address takes the 2D canvas, `?draw=webgl`
// WebGL even where it is drawn in software.
var BrenvaldScreen = (function () {
  'use strict';

  var WIDTH = 640, HEIGHT = 480;
  var SETTING = 'brenvald.scale';
  var MOST_PRESCALE_2D = 2;

  var state = {
    canvas: null,
    room: null,          // the element whose size the picture fills (#stage)
    roomWidth: 0, roomHeight: 0,
    ratio: 0,
    way: '',             // 'webgl' or '2d'
    gl: null, program: null, texture: null, buffer: null, uniforms: null, lost: false,
    context: null,       // the 2D canvas's
    staging: null, stagingContext: null, image: null,
    prescale: 1,         // the 2D canvas's backing: the whole factor just above the scale
    shownWidth: 0, shownHeight: 0,   // the picture in device pixels
    scaleX: 1, scaleY: 1,
    spoiled: true,       // the program is to send every row at its next present
    hasPicture: false,
    whole: false,
    onFit: null,
  };

  function readSetting() {
    try { return window.localStorage.getItem(SETTING) === 'whole'; } catch (error) { return false; }
  }

  function writeSetting(whole) {
    try { window.localStorage.setItem(SETTING, whole ? 'whole' : 'fill'); } catch (error) { /* not kept */ }
  }

  // ---- the size -------------------------------------------------------------------------

  // The picture's size in device pixels for a room of `width` x `height` CSS pixels.
  function pictureSize(width, height, ratio, whole) {
    var roomWidth = Math.max(1, Math.floor(width * ratio)), roomHeight = Math.max(1, Math.floor(height * ratio));
    if (whole) {
      var factor = Math.floor(Math.min(roomWidth / WIDTH, roomHeight / HEIGHT));
      if (factor >= 1) return { width: WIDTH * factor, height: HEIGHT * factor };
    }
    if (roomWidth * HEIGHT <= roomHeight * WIDTH)
      return { width: roomWidth, height: Math.min(roomHeight, Math.round(roomWidth * HEIGHT / WIDTH)) };
    return { width: Math.min(roomWidth, Math.round(roomHeight * WIDTH / HEIGHT)), height: roomHeight };
  }

  function fit(force) {
    var canvas = state.canvas;
    if (!canvas) return;
    var ratio = window.devicePixelRatio || 1;
    if (!force && ratio === state.ratio) return;
    state.ratio = ratio;
    var size = pictureSize(state.roomWidth, state.roomHeight, ratio, state.whole);
    state.shownWidth = size.width;
    state.shownHeight = size.height;
    state.scaleX = size.width / WIDTH;
    state.scaleY = size.height / HEIGHT;
    var exact = size.width % WIDTH === 0 && size.height % HEIGHT === 0 && size.width / WIDTH === size.height / HEIGHT;
    var backingWidth = size.width, backingHeight = size.height;
    if (state.way === '2d') {
      state.prescale = Math.min(MOST_PRESCALE_2D, Math.max(1, Math.ceil(Math.max(state.scaleX, state.scaleY) - 1e-9)));
      backingWidth = WIDTH * state.prescale;
      backingHeight = HEIGHT * state.prescale;
    } else if (size.width < WIDTH || size.height < HEIGHT) {
      // Smaller than the frame: the canvas keeps every pixel and the page smooths it down.
      backingWidth = WIDTH;
      backingHeight = HEIGHT;
      state.scaleX = state.scaleY = 1;
    }
    if (canvas.width !== backingWidth) canvas.width = backingWidth;
    if (canvas.height !== backingHeight) canvas.height = backingHeight;
    canvas.style.width = size.width / ratio + 'px';
    canvas.style.height = size.height / ratio + 'px';
    // A picture the canvas shows at its own size stays exactly as drawn; one it shows
    // smaller is smoothed down.
    canvas.style.imageRendering = exact || (backingWidth === size.width && backingHeight === size.height) ? 'pixelated' : 'auto';
    state.spoiled = true;
    if (state.hasPicture) redraw(null, 0);
    if (state.onFit) state.onFit();
  }

  function watchRoom() {
    var room = state.room;
    var take = function (width, height) {
      if (width === state.roomWidth && height === state.roomHeight) return;
      state.roomWidth = width;
      state.roomHeight = height;
      fit(true);
    };
    var measure = function () { var box = room.getBoundingClientRect(); take(box.width, box.height); };
    measure();
    if (window.ResizeObserver) {
      new ResizeObserver(function (entries) {
        var box = entries[entries.length - 1].contentRect;
        take(box.width, box.height);
      }).observe(room);
    } else {
      window.addEventListener('resize', measure);
    }
  }

  // ---- WebGL ------------------------------------------------------------------------------

  var VERTEX = [
    'attribute vec2 corner;',
    'varying vec2 where;',
    'uniform vec2 size;',
    'void main() {',
    '  where = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5) * size;',
    '  gl_Position = vec4(corner, 0.0, 1.0);',
    '}'].join('\n');

  // "Sharp bilinear": inside each texel the colour is the texel's own; across its edge it is
  // blended over 1/prescale of a texel, as a picture scaled up by `prescale` with square
  // pixels and then smoothly to the canvas would be.
  var FRAGMENT = [
    '#ifdef GL_FRAGMENT_PRECISION_HIGH',
    'precision highp float;',
    '#else',
    'precision mediump float;',
    '#endif',
    'uniform sampler2D picture;',
    'uniform vec2 size;',
    'uniform vec2 prescale;',
    'varying vec2 where;',
    'void main() {',
    '  vec2 base = floor(where);',
    '  vec2 offset = where - base - 0.5;',
    '  vec2 reach = 0.5 - 0.5 / prescale;',
    '  vec2 inside = (offset - clamp(offset, -reach, reach)) * prescale + 0.5;',
    '  gl_FragColor = vec4(texture2D(picture, (base + inside) / size).rgb, 1.0);',
    '}'].join('\n');

  function compile(gl, type, source) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost())
      throw new Error(gl.getShaderInfoLog(shader) || 'shader');
    return shader;
  }

  function prepareGl() {
    var gl = state.gl;
    var program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    gl.bindAttribLocation(program, 0, 'corner');
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
      throw new Error(gl.getProgramInfoLog(program) || 'program');
    gl.useProgram(program);
    state.program = program;
    state.uniforms = { size: gl.getUniformLocation(program, 'size'), prescale: gl.getUniformLocation(program, 'prescale'),
                       picture: gl.getUniformLocation(program, 'picture') };
    gl.uniform2f(state.uniforms.size, WIDTH, HEIGHT);
    gl.uniform1i(state.uniforms.picture, 0);
    state.buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, state.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    state.texture = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, state.texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 2);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, WIDTH, HEIGHT, 0, gl.RGB, gl.UNSIGNED_SHORT_5_6_5, null);
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.BLEND);
    state.spoiled = true;
  }

  // A WebGL drawn by the processor (no GPU, or none the browser will use): Chromium does not
  // always refuse it for failIfMajorPerformanceCaveat, but names its renderer.
  function drawnInSoftware(gl) {
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '');
    return /SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.test(name);
  }

  function openGl(canvas, evenInSoftware) {
    var gl = null;
    try {
      gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false,
                                        preserveDrawingBuffer: true, premultipliedAlpha: false,
                                        failIfMajorPerformanceCaveat: !evenInSoftware });
    } catch (error) { gl = null; }
    if (!gl) return false;
    if (!evenInSoftware && drawnInSoftware(gl)) {
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return false;
    }
    state.gl = gl;
    try {
      prepareGl();
    } catch (error) {
      state.gl = null;
      return false;
    }
    canvas.addEventListener('webglcontextlost', function (event) {
      event.preventDefault();
      state.lost = true;
      state.spoiled = true;
    });
    canvas.addEventListener('webglcontextrestored', function () {
      state.lost = false;
      try { prepareGl(); } catch (error) { state.lost = true; }
    });
    return true;
  }

  // The rows [first, end) of the frame into the texture.
  function uploadRows(heap, base, pitch, first, end) {
    var gl = state.gl;
    if (pitch === WIDTH) {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, WIDTH, end - first, gl.RGB, gl.UNSIGNED_SHORT_5_6_5,
                       heap.subarray(base + first * WIDTH, base + end * WIDTH));
      return;
    }
    for (var y = first; y < end; ++y)
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, y, WIDTH, 1, gl.RGB, gl.UNSIGNED_SHORT_5_6_5,
                       heap.subarray(base + y * pitch, base + y * pitch + WIDTH));
  }

  // The canvas's rows that show the frame's rows [first, end), widened by the blended edge.
  function band(first, end, scale, limit) {
    return [Math.max(0, Math.floor(first * scale) - 1), Math.min(limit, Math.ceil(end * scale) + 1)];
  }

  function drawGl(runs, count) {
    var gl = state.gl;
    var width = state.canvas.width, height = state.canvas.height;
    gl.viewport(0, 0, width, height);
    gl.uniform2f(state.uniforms.prescale, Math.max(1, Math.ceil(state.scaleX - 1e-9)), Math.max(1, Math.ceil(state.scaleY - 1e-9)));
    if (runs === null) {
      gl.disable(gl.SCISSOR_TEST);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      return;
    }
    gl.enable(gl.SCISSOR_TEST);
    for (var i = 0; i < count; ++i) {
      var rows = band(runs[2 * i], runs[2 * i + 1], state.scaleY, height);
      gl.scissor(0, height - rows[1], width, rows[1] - rows[0]);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
  }

  // ---- the 2D canvas ------------------------------------------------------------------------

  function open2d(canvas) {
    var context = canvas.getContext('2d', { alpha: false });
    if (!context) return false;
    state.context = context;
    state.image = context.createImageData(WIDTH, HEIGHT);
    state.staging = document.createElement('canvas');
    state.staging.width = WIDTH;
    state.staging.height = HEIGHT;
    state.stagingContext = state.staging.getContext('2d', { alpha: false });
    return true;
  }

  // The program's RGBA rows [first, end) into the picture.
  function takeRows(rgba, first, end) {
    state.image.data.set(rgba.subarray(first * WIDTH * 4, end * WIDTH * 4), first * WIDTH * 4);
  }

  // The picture's rows [first, end) onto the canvas.
  function put2d(first, end) {
    var k = state.prescale;
    if (k === 1) {
      state.context.putImageData(state.image, 0, 0, 0, first, WIDTH, end - first);
      return;
    }
    state.stagingContext.putImageData(state.image, 0, 0, 0, first, WIDTH, end - first);
    state.context.imageSmoothingEnabled = false;
    state.context.drawImage(state.staging, 0, first, WIDTH, end - first, 0, first * k, WIDTH * k, (end - first) * k);
  }

  // ---- the present ----------------------------------------------------------------------------

  // Draws the canvas again from the picture it holds: all of it (runs null) or the runs.
  function redraw(runs, count) {
    if (state.way === 'webgl') {
      if (!state.lost) drawGl(runs, count);
    } else if (runs === null) {
      put2d(0, HEIGHT);
    } else {
      for (var i = 0; i < count; ++i) put2d(runs[2 * i], runs[2 * i + 1]);
    }
  }

  // The program's frame with the runs of rows that changed (every row after a spoiled picture).
  function present(heap16, base, pitch, runs, count, rgba) {
    if (state.way === 'webgl') {
      if (state.lost) return;
      for (var i = 0; i < count; ++i) uploadRows(heap16, base, pitch, runs[2 * i], runs[2 * i + 1]);
    } else {
      for (var j = 0; j < count; ++j) takeRows(rgba, runs[2 * j], runs[2 * j + 1]);
    }
    state.hasPicture = true;
    if (count > 0) redraw(runs, count);
  }

  // Whether the picture was spoiled since the program last asked; asked before each present,
  // so a screen moved to another density (no new size) is noticed then too.
  function takeSpoiled() {
    fit(false);
    var spoiled = state.spoiled;
    state.spoiled = false;
    return spoiled;
  }

  // Opened once, as early as the page can (while the program is still on its way), so that
  // the first frame does not wait for the context and its shader.
  function open(canvas, room) {
    if (state.way !== '') return true;
    if (!canvas || !canvas.getContext) return false;
    state.canvas = canvas;
    state.room = room || canvas.parentElement || document.body;
    state.whole = readSetting();
    var asked = /(?:^|[?&])draw=(2d|webgl)(?:&|$)/.exec(window.location.search);
    var wanted = asked ? asked[1] : '';
    if (wanted !== '2d' && openGl(canvas, wanted === 'webgl')) {
      state.way = 'webgl';
    } else {
      if (state.gl === null && wanted !== '2d') {
        // A canvas asked for WebGL may refuse a 2D context: a fresh one takes its place.
        var fresh = canvas.cloneNode(false);
        canvas.parentNode.replaceChild(fresh, canvas);
        state.canvas = canvas = fresh;
      }
      if (!open2d(canvas)) return false;
      state.way = '2d';
    }
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    watchRoom();
    fit(true);
    return true;
  }

  function setWhole(whole) {
    state.whole = !!whole;
    writeSetting(state.whole);
    fit(true);
  }

  return {
    open: open,
    present: present,
    takeSpoiled: takeSpoiled,
    fit: function () { fit(true); },
    setWhole: setWhole,
    whole: function () { return state.way ? state.whole : readSetting(); },
    way: function () { return state.way; },
    // The picture on the page: its CSS size and its scale from the frame's pixels.
    shown: function () {
      var box = state.canvas ? state.canvas.getBoundingClientRect() : null;
      return box ? { left: box.left, top: box.top, width: box.width, height: box.height } : null;
    },
    set onFit(handler) { state.onFit = handler; },
    pictureSize: pictureSize,
  };
})();
